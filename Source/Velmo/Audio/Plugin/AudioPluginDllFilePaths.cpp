#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/GUI/ModuleFileInfo.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/System/Paths.h"

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr char DefaultVendor[] = "Ostrand Audio";

// Takes over an array-new text handed out by the folder services.
Core::CCharString Adopt(char* text)
{
    Core::CCharString result(text ? text : "");
    delete[] text;
    return result;
}

bool IsEmpty(const Core::CCharString& text)
{
    return *text.GetCString() == '\0';
}

// `base` with the components appended; file paths keep their text as built.
Core::CCharString File(const Core::CCharString& base, std::initializer_list<const char*> parts)
{
    Core::CCharString path(base);
    for (const char* part : parts)
        System::AppendPathComponent(path, part);
    return path;
}

// Folder paths are normalized and end with one separator.
Core::CCharString Folder(Core::CCharString path)
{
    System::NormalizePath(path);
    System::EnsureTrailingSeparator(path);
    return path;
}

// A known folder (created when missing) followed by the given levels, each created when it is
// reached; "" when the system has no such folder.
Core::CCharString UserBase(bool (*knownFolder)(char*&), std::initializer_list<const char*> levels)
{
    char* text = nullptr;
    const bool found = knownFolder(text);
    Core::CCharString base = Adopt(text);
    if (!found || IsEmpty(base))
        return Core::CCharString();
    for (const char* level : levels)
    {
        if (level == nullptr || *level == '\0')
            continue;
        System::AppendPathComponent(base, level);
        System::CreateFolder(base.GetCString());
    }
    return base;
}
} // namespace

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo)
    : CAudioPluginDllFilePaths(packageInfo, GUI::CModuleFileInfo().GetPath())
{
}

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* modulePath)
{
    if (modulePath == nullptr)
        modulePath = "";
    std::unique_ptr<char[]> moduleName(System::GetFileNameWithoutExtension(modulePath));
    const char* module = moduleName ? moduleName.get() : "";

    // The data folder: the module's folder, then "<module name> data", kept as built.
    Core::CCharString data;
    if (*module != '\0')
    {
        std::unique_ptr<char[]> moduleFolder(System::GetFolderPath(modulePath));
        data = moduleFolder.get();
        data.Append(module, false);
        data.Append(" data", false);
    }

    const char* vendor = packageInfo && *packageInfo->GetVendorName() ? packageInfo->GetVendorName() : DefaultVendor;
    const Core::CCharString appData = UserBase(System::GetAppDataFolder, {vendor, module});

    modelFile = File(data, {"Model", "model.model"});
    sharedModelFile = File(data, {"Model", "shared.model"});
    globalModelFile = File(data, {"Model", "global.model"});
    manualFile = File(data, {"manual.pdf"});
    aboutFile = File(data, {"About", "about.xml"});
    legalFolder = Folder(File(data, {"Legal"}));
    factorySkinsFolder = Folder(File(data, {"Skins"}));
    defaultSkinFile = File(factorySkinsFolder, {"default.xml"});
    factoryPresetsFolder = Folder(File(data, {"Presets"}));
    dataFolder = data;

    const char* product = packageInfo ? packageInfo->GetProductName() : "";
    const char* subFolder = packageInfo ? packageInfo->GetUserSubFolder() : "";
    const Core::CCharString documents = UserBase(System::GetDocumentsFolder, {vendor, *product ? product : module});
    if (!IsEmpty(documents))
    {
        userDocumentsFolder = Folder(File(documents, {subFolder}));
        System::CreateFolderRecursive(userDocumentsFolder.GetCString());
        userSkinsFolder = Folder(File(userDocumentsFolder, {"Skins"}));
        System::CreateFolderRecursive(userSkinsFolder.GetCString());
        userPresetsFolder = Folder(File(userDocumentsFolder, {"Presets"}));
        System::CreateFolderRecursive(userPresetsFolder.GetCString());
    }

    const std::string id = std::string(vendor) + "_" + product + "_" + subFolder;
    packageId = id.c_str();

    if (!IsEmpty(appData))
    {
        globalSettingsFile = File(appData, {"global.pref"});
        userDataFolder = Folder(appData);
    }
}

} // namespace Velmo::Audio::Plugin
