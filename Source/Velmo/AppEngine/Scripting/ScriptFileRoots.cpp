#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"

#include <angelscript.h>

#include <filesystem>
#include <system_error>

#include "Velmo/Core/CharString.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/System/Paths.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

// The user-data slot of the set in its engine: the address of this object is unique.
const char fileRootsUserDataTag = 0;
AngelScript::asPWORD FileRootsUserDataType() { return reinterpret_cast<AngelScript::asPWORD>(&fileRootsUserDataTag); }

void FreeFileRoots(AngelScript::asIScriptEngine* engine)
{
    delete static_cast<CScriptFileRoots*>(engine->GetUserData(FileRootsUserDataType()));
}

template <class Query>
std::string FileRootKnownFolder(Query query)
{
    char* text = nullptr;
    const bool ok = query(text);
    std::string result = ok && text != nullptr ? text : "";
    delete[] text;
    return result;
}

// The path with links, "." and ".." resolved (the missing tail kept as written); "" on error.
std::string CanonicalFileRootPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : resolved.lexically_normal().string();
}

bool IsBelowFileRoot(const std::string& file, const std::string& root)
{
    if (root.empty() || !System::IsAbsolutePath(root.c_str()))
        return false;
    std::string folder = CanonicalFileRootPath(root);
    if (folder.empty())
        return false;
    if (folder.back() != '/')
        folder += '/';
    return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0;
}

} // namespace

CScriptFileRoots* CScriptFileRoots::Of(AngelScript::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return nullptr;
    // Engines are set up on one thread; the first call (at registration) makes the set.
    auto* roots = static_cast<CScriptFileRoots*>(engine->GetUserData(FileRootsUserDataType()));
    if (roots == nullptr)
    {
        roots = new CScriptFileRoots();
        engine->SetUserData(roots, FileRootsUserDataType());
        engine->SetEngineUserDataCleanupCallback(FreeFileRoots, FileRootsUserDataType());
    }
    return roots;
}

void CScriptFileRoots::SetBaseFolder(const char* folder)
{
    std::lock_guard<std::mutex> guard(lock);
    baseFolder = folder != nullptr && System::IsAbsolutePath(folder) ? folder : "";
}

std::string CScriptFileRoots::GetBaseFolder() const
{
    std::lock_guard<std::mutex> guard(lock);
    return baseFolder;
}

void CScriptFileRoots::AddRoot(const char* folder)
{
    if (folder == nullptr || !System::IsAbsolutePath(folder))
        return;
    std::lock_guard<std::mutex> guard(lock);
    roots.emplace_back(folder);
}

std::string CScriptFileRoots::Resolve(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return {};
    std::vector<std::string> allowed;
    Core::CCharString absolute(path);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!System::IsAbsolutePath(path))
        {
            if (baseFolder.empty())
                return {};
            System::MakeAbsolutePath(absolute, baseFolder.c_str());
        }
        allowed = roots;
        allowed.push_back(baseFolder);
    }
    // The product's folders are asked each time: a setting may redirect them.
    allowed.push_back(FileRootKnownFolder([](char*& out) { return System::GetModuleDataFolderPath(out); }));
    allowed.push_back(FileRootKnownFolder([](char*& out) { return System::GetUserAppDataFolderPath(nullptr, out, false); }));
    allowed.push_back(FileRootKnownFolder([](char*& out) { return System::GetUserDocumentsFolderPath(nullptr, out, false); }));

    const std::string file = CanonicalFileRootPath(absolute.GetCString());
    if (file.empty())
        return {};
    for (const std::string& root : allowed)
        if (IsBelowFileRoot(file, root))
            return file;
    return {};
}

std::string CScriptFileRoots::ResolveForScript(AngelScript::asIScriptEngine* engine, const std::string& path)
{
    const CScriptFileRoots* roots = Of(engine);
    std::string resolved = roots != nullptr ? roots->Resolve(path.c_str()) : std::string();
    if (resolved.empty())
        if (AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext())
            context->SetException(("Access denied: " + path).c_str());
    return resolved;
}

} // namespace Velmo::AngelScriptEngine
