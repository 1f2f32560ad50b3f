#pragma once

#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// One compile of CASEngine as the compile server repeats it: what the host gave the script
// builder (its sections in order, and what each "#include" found) or the local function it
// compiles, in a form that goes over the server's socket. The server compiles it on its own
// copy of the engine exactly as the host will, with the texts the host holds (never read
// again from the disk, where they may have changed since).
class CScriptCompileRequest
{
public:
    enum class EKind : char
    {
        Build = 'B',    // the module built from `sections`
        Function = 'F', // `sections[0]` compiled as a function of the module
    };
    struct SSection
    {
        std::string name;
        std::string text;
        int lineOffset = 0;
    };
    // One call of the include callback, in the order the builder made them; `added`: the
    // callback gave the builder `resolved` with `text` (else it refused the include);
    // `skipped`: the host's builder had it from an earlier build and left it out.
    struct SInclude
    {
        std::string include;
        std::string from;
        bool added = false;
        std::string resolved;
        std::string text;
        bool skipped = false;
    };

    EKind kind = EKind::Build;
    std::string module;        // the name of the module compiled into
    bool freshModule = false;  // Function: into a module made anew (as the host's is)
    std::vector<SSection> sections;
    std::vector<SInclude> includes;

    void Clear();
    std::string Encode() const;
    // False for a text that Encode did not make.
    bool Decode(const std::string& encoded);
    // Compiles on `engine` what the request says (in the server: its messages go nowhere,
    // global initialisers are not run); other modules of the host's names are dropped first.
    void Compile(AngelScript::asIScriptEngine* engine, const std::vector<std::string>& hostModules) const;
};

} // namespace Velmo::AngelScriptEngine
