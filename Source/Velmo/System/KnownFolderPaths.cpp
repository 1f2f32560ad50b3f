#include "Velmo/System/KnownFolderPaths.h"

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/System/ModuleFileInfo.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace Velmo::System
{
namespace
{
// Callers written for fixed-size path buffers may write up to this many bytes.
constexpr size_t kMinimumPathBuffer = 260;

char* NewPathBuffer(const char* text)
{
    const size_t length = std::strlen(text);
    char* buffer = new char[std::max(kMinimumPathBuffer, length + 1)];
    std::memcpy(buffer, text, length + 1);
    return buffer;
}

char* NewText(const char* text)
{
    const size_t length = std::strlen(text);
    char* buffer = new char[length + 1];
    std::memcpy(buffer, text, length + 1);
    return buffer;
}

bool KnownFolder(Platform::EKnownFolder folder, char*& out)
{
    std::string path;
    const bool found = Platform::GetKnownFolderPath(folder, true, path);
    out = NewPathBuffer(found ? path.c_str() : "");
    return found;
}

// The module's file name without extension; "" when unknown. Asked of the loader once, as
// the data folder is: the lookup walks the module's symbols, and every skin's data folder
// (a load's report, a script engine's roots) is built on it.
const std::string& ModuleBaseName()
{
    static const std::string baseName = []
    {
        GUI::CModuleFileInfo module;
        std::unique_ptr<char[]> name(GetFileNameWithoutExtension(module.GetPath()));
        return std::string(name ? name.get() : "");
    }();
    return baseName;
}

bool BuildBelow(bool haveBase, char* base, const char* sub, const char* leaf, char*& out, bool create)
{
    std::unique_ptr<char[]> owned(base);
    if (!haveBase)
    {
        out = NewText("");
        return false;
    }
    return BuildFolderPath(base, sub, leaf, out, create);
}
} // namespace

bool GetProgramFilesFolder(char*& out)
{
    return KnownFolder(Platform::EKnownFolder::ProgramFiles, out);
}

bool GetProgramFilesX86Folder(char*& out)
{
    return KnownFolder(Platform::EKnownFolder::ProgramFilesX86, out);
}

bool GetProgramFiles64Folder(char*& out)
{
    return KnownFolder(Platform::EKnownFolder::ProgramFiles64, out);
}

bool GetAppDataFolder(char*& out)
{
    return KnownFolder(Platform::EKnownFolder::AppData, out);
}

bool GetDocumentsFolder(char*& out)
{
    return KnownFolder(Platform::EKnownFolder::Documents, out);
}

bool GetModuleDataFolderPath(char*& out)
{
    // This module's file stays the same while it is loaded: the loader is asked once (the
    // lookup walks every loaded module's symbols and a skin parse asks on every document).
    static const std::string dataFolder = []
    {
        GUI::CModuleFileInfo module;
        std::unique_ptr<char[]> folder(GetFolderPath(module.GetPath()));
        std::unique_ptr<char[]> name(GetFileNameWithoutExtension(module.GetPath()));
        if (!name || *name.get() == '\0')
            return std::string();
        Core::CCharString path(folder.get());
        RemoveTrailingBackslashes(path);
        std::string leaf = std::string(name.get()) + " data";
        AppendPathComponent(path, leaf.c_str());
        return std::string(path.GetCString());
    }();
    out = NewText(dataFolder.c_str());
    return !dataFolder.empty();
}

bool BuildFolderPath(const char* base, const char* sub, const char* leaf, char*& out, bool create)
{
    if (base == nullptr || *base == '\0')
    {
        out = NewText("");
        return false;
    }
    Core::CCharString path(base);
    bool created = !create || CreateFolder(path.GetCString());
    for (const char* component : {sub, leaf})
    {
        if (component == nullptr || *component == '\0')
            continue;
        AppendPathComponent(path, component);
        if (create && created)
            created = CreateFolder(path.GetCString());
    }
    out = NewText(path.GetCString());
    return created;
}

bool GetUserAppDataFolderPath(const char* sub, char*& out, bool create)
{
    char* base = nullptr;
    const bool found = GetAppDataFolder(base);
    return BuildBelow(found, base, sub, ModuleBaseName().c_str(), out, create);
}

bool GetUserDocumentsFolderPath(const char* sub, char*& out, bool create)
{
    char* base = nullptr;
    const bool found = GetDocumentsFolder(base);
    return BuildBelow(found, base, sub, ModuleBaseName().c_str(), out, create);
}

bool GetDocumentsSubfolderPath(const char* sub, const char* leaf, char*& out, bool create)
{
    char* base = nullptr;
    const bool found = GetDocumentsFolder(base);
    return BuildBelow(found, base, sub, leaf, out, create);
}
} // namespace Velmo::System
