int g = 5;
class Point { double x; double y; Point(double a, double b) { x = a; y = b; } double len() { return sqrt(x * x + y * y); } }
void main() {
    array<Point@> points = { Point(3, 4), Point(1, 1) };
    dictionary d; d.set("n", points.length());
    string s = "total " + points[0].len();
    print(s);
    any@ a = eval("g * 2");
    bytecode@ b = compileEval("1+2");
    exec("g = 7;");
    double r = rand(0, 10);
    array<string>@ parts = s.split(" ");
    ref@ h = points[1];
}
