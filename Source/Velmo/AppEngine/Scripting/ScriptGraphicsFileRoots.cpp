#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"

#include <angelscript.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "Velmo/System/KnownFolderPaths.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

// Engine user data slot of the per-engine roots.
constexpr AngelScript::asPWORD kEngineRootsSlot = 0x56474652; // "VGFR"

struct SRoots
{
    std::mutex lock;
    std::optional<std::vector<std::string>> roots;
};

SRoots& ProcessRoots()
{
    static SRoots roots;
    return roots;
}

std::vector<std::string> DefaultRoots()
{
    std::vector<std::string> roots;
    const auto add = [&roots](char* text, bool ok) {
        if (ok && text != nullptr && *text != '\0')
            roots.emplace_back(text);
        delete[] text;
    };
    char* text = nullptr;
    bool ok = System::GetModuleDataFolderPath(text);
    add(text, ok);
    text = nullptr;
    ok = System::GetUserAppDataFolderPath(nullptr, text, false);
    add(text, ok);
    text = nullptr;
    ok = System::GetUserDocumentsFolderPath(nullptr, text, false);
    add(text, ok);
    return roots;
}

std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    if (folder == "/")
        return path.size() > 1;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void DeleteEngineRoots(AngelScript::asIScriptEngine* engine)
{
    delete static_cast<std::vector<std::string>*>(engine->GetUserData(kEngineRootsSlot));
}

bool InsideRoots(AngelScript::asIScriptEngine* engine, const std::string& resolved)
{
    std::vector<std::string> roots = GetScriptFileRoots();
    if (engine != nullptr)
        if (const auto* own = static_cast<const std::vector<std::string>*>(engine->GetUserData(kEngineRootsSlot)))
            roots.insert(roots.end(), own->begin(), own->end());
    for (const std::string& root : roots)
        if (IsInside(resolved, RealPath(root)))
            return true;
    return false;
}

} // namespace

void SetScriptFileRoots(const std::vector<std::string>& roots)
{
    std::lock_guard<std::mutex> guard(ProcessRoots().lock);
    ProcessRoots().roots = roots;
}

void ResetScriptFileRoots()
{
    std::lock_guard<std::mutex> guard(ProcessRoots().lock);
    ProcessRoots().roots.reset();
}

std::vector<std::string> GetScriptFileRoots()
{
    {
        std::lock_guard<std::mutex> guard(ProcessRoots().lock);
        if (ProcessRoots().roots)
            return *ProcessRoots().roots;
    }
    return DefaultRoots();
}

void AddScriptFileRoot(AngelScript::asIScriptEngine* engine, const char* folder)
{
    if (engine == nullptr || folder == nullptr || *folder == '\0')
        return;
    auto* roots = static_cast<std::vector<std::string>*>(engine->GetUserData(kEngineRootsSlot));
    if (roots == nullptr)
    {
        roots = new std::vector<std::string>;
        engine->SetUserData(roots, kEngineRootsSlot);
        engine->SetEngineUserDataCleanupCallback(DeleteEngineRoots, kEngineRootsSlot);
    }
    roots->emplace_back(folder);
}

bool IsScriptFileReadable(AngelScript::asIScriptEngine* engine, const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return false;
    const std::string resolved = RealPath(path);
    if (!resolved.empty())
        return InsideRoots(engine, resolved);
    // A missing file is judged by the nearest folder of it that exists, so that it reads as
    // missing rather than refused; the missing part must not climb.
    std::string head = path;
    for (;;)
    {
        const std::size_t slash = head.rfind('/');
        const std::string base = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
        const std::string rest = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string real = RealPath(base);
        if (!real.empty())
            return ("/" + rest + "/").find("/../") == std::string::npos &&
                   InsideRoots(engine, (real == "/" ? "" : real) + "/" + rest);
        if (slash == std::string::npos || slash == 0)
            return false;
        head = base;
    }
}

bool IsScriptFileWritable(AngelScript::asIScriptEngine* engine, const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX || path.back() == '/')
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = RealPath(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return false;
    std::string target = (folder == "/" ? "" : folder) + "/" + name;
    struct stat info;
    if (lstat(target.c_str(), &info) == 0)
    {
        // An existing entry must end at a regular file; a link is judged by where it points.
        target = RealPath(target);
        if (target.empty() || stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return InsideRoots(engine, target);
}

bool CheckScriptFileAccess(const std::string& path, bool forWriting)
{
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    AngelScript::asIScriptEngine* engine = context != nullptr ? context->GetEngine() : nullptr;
    if (forWriting ? IsScriptFileWritable(engine, path) : IsScriptFileReadable(engine, path))
        return true;
    if (context != nullptr)
        context->SetException(ScriptFileAccessDeniedText);
    return false;
}

} // namespace Velmo::AngelScriptEngine
