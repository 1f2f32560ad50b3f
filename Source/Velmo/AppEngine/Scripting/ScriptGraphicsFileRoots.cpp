/*
 * Decides whether a script may open a given path and yields the path to open in its place. The
 * engine comes from the script context active on this thread, and that engine's CScriptFileRoots
 * does the resolving. An empty string means refusal throughout, until CheckScriptFileAccess turns
 * it into false and a script exception.
 */
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"

#include <angelscript.h>
#include <sys/stat.h>



namespace Velmo::AngelScriptEngine
{

namespace
{

std::string ResolveFor(AngelScript::asIScriptEngine* engine, const std::string& path, bool forWriting)
{
    const CScriptFileRoots* roots = CScriptFileRoots::Of(engine);
    // c_str() would end at an embedded null, so the roots would judge a shorter path than the
    // script passed; such a path is refused outright.
    return roots != nullptr && path.find('\0') == std::string::npos ? roots->Resolve(path.c_str(), forWriting)
                                                                      : std::string();
}

} // namespace

void AddScriptFileRoot(AngelScript::asIScriptEngine* engine, const char* folder)
{
    if (CScriptFileRoots* roots = CScriptFileRoots::Of(engine))
        roots->AddRoot(folder);
}

namespace
{

// The resolved path when `engine`'s scripts may read or write it, else "".
std::string ResolveAccess(AngelScript::asIScriptEngine* engine, const std::string& path, bool forWriting)
{
    // An empty path or one ending in a slash, such as "out/", names no file to write.
    if (forWriting && (path.empty() || path.back() == '/'))
        return {};
    std::string target = ResolveFor(engine, path, forWriting);
    // A written entry that exists must be a regular file (links are resolved already).
    struct stat info;
    // A target that does not exist yet makes stat() fail and goes through, so scripts can create
    // files; an existing folder or device is refused.
    if (forWriting && !target.empty() && stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return {};
    return target;
}

} // namespace

bool CheckScriptFileAccess(const std::string& path, bool forWriting)
{
    std::string resolved;
    return CheckScriptFileAccess(path, forWriting, resolved);
}

bool CheckScriptFileAccess(const std::string& path, bool forWriting, std::string& resolved)
{
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    AngelScript::asIScriptEngine* engine = context != nullptr ? context->GetEngine() : nullptr;
    resolved = ResolveAccess(engine, path, forWriting);
    if (!resolved.empty())
        return true;
    // Outside a script call there is no context to carry the exception, and false is the only sign
    // of refusal.
    if (context != nullptr)
        context->SetException(ScriptFileAccessDeniedText);
    return false;
}

} // namespace Velmo::AngelScriptEngine
