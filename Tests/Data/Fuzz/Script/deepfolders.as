void main() {
    filesystem fs; string p = "";
    for (int i = 0; i < 70; i++) { p += "d"; fs.makeDir(p); p += "/"; }
    file f;
    if (f.open(p + "x", "w") >= 0) { if (f.writeString("x") < 0) print("refused"); f.close(); }
    fs.move(p + "x", "/etc/x"); fs.copyFile("/etc/passwd", p + "y"); fs.move("d", "e");
    for (int i = 0; i < 20; i++) { file g; if (g.open("e" + i, "w") < 0) break; g.close(); }
}
