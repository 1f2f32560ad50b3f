#pragma once
// Script text of objects whose members' members hold handles, for tests of the script
// library's reference counts.

#include <string>

namespace Velmo::Tests
{

// Classes P and L1 .. L`levels` of ten members each, L1's handles to P and each further one's
// values of the one below, so that one copy of the top class makes 10^levels handles; and
// `void fill()`, which fills one from a P, copies it `copies` times (a statement each) and
// then loops for a while with everything still held.
inline std::string NestedHolderScript(int levels, int copies)
{
    const auto members = [](const std::string& type) {
        std::string text;
        for (int m = 0; m < 10; ++m)
            text += " " + type + " m" + std::to_string(m) + ";";
        return text;
    };
    std::string text = "class P { int v; } class L1 {" + members("P@") + " }";
    for (int level = 2; level <= levels; ++level)
        text += " class L" + std::to_string(level) + " {" + members("L" + std::to_string(level - 1)) + " }";
    text += " void fill() { P p; L1 v1;";
    for (int m = 0; m < 10; ++m)
        text += " @v1.m" + std::to_string(m) + " = p;";
    for (int level = 2; level <= levels; ++level)
    {
        const std::string v = "v" + std::to_string(level);
        text += " L" + std::to_string(level) + " " + v + ";";
        for (int m = 0; m < 10; ++m)
            text += " " + v + ".m" + std::to_string(m) + " = v" + std::to_string(level - 1) + ";";
    }
    const std::string top = std::to_string(levels);
    for (int k = 0; k < copies; ++k)
        text += " L" + top + " copy" + std::to_string(k) + " = v" + top + ";";
    return text + " for (int i = 0; i < 100000000; i++) {} }";
}

// Classes P and H, whose sixteen members are handles to P, and a global `proto` of H; its
// statements `PointProto` point them all at a new P.
inline std::string HandleHolderScript()
{
    std::string text = "class P { int v; } class H {";
    for (int m = 0; m < 16; ++m)
        text += " P@ m" + std::to_string(m) + ";";
    return text + " } H proto; ";
}

inline std::string PointProto()
{
    std::string text = "P p;";
    for (int m = 0; m < 16; ++m)
        text += " @proto.m" + std::to_string(m) + " = p;";
    return text;
}

} // namespace Velmo::Tests
