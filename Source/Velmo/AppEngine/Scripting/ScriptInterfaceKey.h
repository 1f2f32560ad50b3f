#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// A key of what a text compiles against on an engine: the registered interface (every type,
// function, property, enum, funcdef and typedef by its declaration, and the engine's
// properties) and the modules other than those named in `ownModules`. Two engines with one
// key compile a text alike, so one copy of an engine (the compile server's) checks texts of
// the other. Registration only adds, so the interface's part is computed again only when its
// counts changed.
class CScriptInterfaceKey
{
public:
    uint64_t Of(AngelScript::asIScriptEngine* engine, const std::vector<std::string>& ownModules);

private:
    AngelScript::asIScriptEngine* engine = nullptr;
    std::vector<uint64_t> counts;
    uint64_t interfaceHash = 0;
};

} // namespace Velmo::AngelScriptEngine
