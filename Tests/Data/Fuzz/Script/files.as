void main() {
    file f; f.open("out.txt", "w"); f.writeString("x"); f.close();
    filesystem fs; array<string>@ names = fs.getFiles(); fs.isDir(".");
    file g; g.open("/etc/passwd", "r");
}
