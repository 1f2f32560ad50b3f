string text() { string s = "x"; for (int i = 0; i < 12; i++) s += s; return s; }
int g = thrower();
int thrower() { throw(text()); return 0; }
void main() { try { thrower(); } catch { print(getExceptionInfo()); } }
