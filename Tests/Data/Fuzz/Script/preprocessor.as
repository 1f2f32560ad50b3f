void f() {
#if NEVER
}
#endif
    int a = 1;
}
void main() { f(); }
