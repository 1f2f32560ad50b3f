/*
 * Works out the module's data, settings and user paths once, at construction, creating the user
 * folders on the way. UserBase builds the two bases below the system's known folders, and the
 * inherited helpers turn them and the module's folder into the stored texts. An empty base means
 * that its known folder is missing, so the paths below it are skipped.
 */
#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/System/ModuleFileInfo.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::Plugin
{

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo)
    : CAudioPluginDllFilePaths(packageInfo, GUI::CModuleFileInfo().GetPath())
{
}

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* modulePath)
{
    if (modulePath == nullptr)
        modulePath = "";
    std::unique_ptr<char[]> moduleName(System::GetFileNameWithoutExtension(modulePath));
    // Points into moduleName, which must therefore outlive the last use of module.
    const char* module = moduleName ? moduleName.get() : "";

    // The data folder: the module's folder, then "<module name> data", kept as built.
    Core::CCharString data;
    if (*module != '\0')
    {
        std::unique_ptr<char[]> moduleFolder(System::GetFolderPath(modulePath));
        data = moduleFolder.get();
        // Plain appends, so the folder text must already end in a separator: "C:/Plug/" and "Amp"
        // give "C:/Plug/Amp data".
        data.Append(module, false);
        data.Append(" data", false);
    }

    const char* vendor = VendorName(packageInfo);
    const Core::CCharString appData = UserBase(System::GetAppDataFolder, {vendor, module});

    SetFactoryPaths(data);

    const char* product = packageInfo ? packageInfo->GetProductName() : "";
    const char* subFolder = packageInfo ? packageInfo->GetUserSubFolder() : "";
    // With product "Amp" in module "Amp_x64", user files go below "Amp" but settings below
    // "Amp_x64".
    const Core::CCharString documents = UserBase(System::GetDocumentsFolder, {vendor, *product ? product : module});
    if (!documents.IsEmpty())
    {
        userDocumentsFolder = FolderPath(documents, {subFolder});
        userSkinsFolder = FolderPath(userDocumentsFolder, {"Skins"});
        userPresetsFolder = FolderPath(userDocumentsFolder, {"Presets"});
        for (const Core::CCharString* folder : {&userDocumentsFolder, &userSkinsFolder, &userPresetsFolder})
            System::CreateFolderRecursive(folder->GetCString());
    }

    // Empty parts keep their underscores: vendor "V" alone gives "V__".
    const std::string id = std::string(vendor) + "_" + product + "_" + subFolder;
    packageId = id.c_str();

    if (!appData.IsEmpty())
    {
        globalSettingsFile = JoinPath(appData, {"global.pref"});
        userDataFolder = FolderPath(appData, {});
    }
}

Core::CCharString CAudioPluginDllFilePaths::UserBase(bool (*knownFolder)(char*&),
                                                     std::initializer_list<const char*> levels)
{
    char* text = nullptr;
    const bool found = knownFolder(text);
    // Adopted before the check, so that the text is freed even when the lookup failed.
    Core::CCharString base = AdoptText(text);
    if (!found || base.IsEmpty())
        return Core::CCharString();
    for (const char* level : levels)
    {
        if (level == nullptr || *level == '\0')
            continue;
        // Appending and creating alternate, so that parents come before their children.
        System::AppendPathComponent(base, level);
        System::CreateFolder(base.GetCString());
    }
    return base;
}

} // namespace Velmo::Audio::Plugin
