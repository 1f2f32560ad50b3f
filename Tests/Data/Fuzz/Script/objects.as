class N { N@ next; }
class O {}
void main() {
    array<O@> keep; for (int i = 0; i < 1000000; i++) keep.insertLast(O());
    N@ head = null; for (int i = 0; i < 100000; i++) { N n; @n.next = head; @head = n; }
    dictionary d; d.set("k", keep); d = d; dictionary e = d;
}
