int deep(int x) { return deep(x + 1); }
void main() { system("echo no"); deep(0); while (true) {} }
