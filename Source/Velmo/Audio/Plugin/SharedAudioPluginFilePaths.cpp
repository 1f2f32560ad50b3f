#include "Velmo/Audio/Plugin/SharedAudioPluginFilePaths.h"

#include <initializer_list>
#include <string>

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/Paths.h"
#include "Velmo/System/KnownFolderPaths.h"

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

Core::CCharString Join(const Core::CCharString& base, std::initializer_list<const char*> parts)
{
    Core::CCharString path(base);
    for (const char* part : parts)
        if (part && *part)
            System::AppendPathComponent(path, part);
    System::NormalizePath(path);
    return path;
}

Core::CCharString Folder(const Core::CCharString& base, std::initializer_list<const char*> parts)
{
    Core::CCharString path = Join(base, parts);
    System::EnsureTrailingSeparator(path);
    return path;
}
} // namespace

CSharedAudioPluginFilePaths::CSharedAudioPluginFilePaths(const IPackageInfo* package)
    : CSharedAudioPluginFilePaths(package, EUserFolders::Create)
{
}

CSharedAudioPluginFilePaths::CSharedAudioPluginFilePaths(const IPackageInfo* package, EUserFolders userFolders)
{
    const char* vendor = package && *package->GetVendorName() ? package->GetVendorName() : DefaultVendor;
    const char* product = package ? package->GetProductName() : "";
    const char* sub = package ? package->GetUserSubFolder() : "";

    char* text = nullptr;
    System::GetModuleDataFolderPath(text);
    const Core::CCharString resources = Join(Adopt(text), {"Resources", "Components", sub});
    dataFolder = resources;
    modelFile = Join(resources, {"Model", "model.model"});
    sharedModelFile = Join(resources, {"Model", "shared.model"});
    globalModelFile = Join(resources, {"Model", "global.model"});
    manualFile = Join(resources, {"manual.pdf"});
    aboutFile = Join(resources, {"About", "about.xml"});
    legalFolder = Folder(resources, {"Legal"});
    factorySkinsFolder = Folder(resources, {"Skins"});
    defaultSkinFile = Join(resources, {"Skins", "default.xml"});
    factoryPresetsFolder = Folder(resources, {"Presets"});

    // Documents levels <vendor>/<product>, created in every form.
    text = nullptr;
    System::GetDocumentsSubfolderPath(vendor, product, text, true);
    Core::CCharString documentsBase = Adopt(text);
    if (userFolders == EUserFolders::External && *documentsBase.GetCString())
    {
        text = nullptr;
        System::GetDocumentsSubfolderPath(vendor, nullptr, text, false);
        documentsBase = Adopt(text);
    }
    if (*documentsBase.GetCString())
    {
        const Core::CCharString userRoot = userFolders == EUserFolders::External
                                               ? Join(documentsBase, {sub})
                                               : Join(documentsBase, {"Components", sub});
        userDocumentsFolder = Folder(userRoot, {});
        userSkinsFolder = Folder(userRoot, {"Skins"});
        userPresetsFolder = Folder(userRoot, {"Presets"});
        if (userFolders != EUserFolders::NoCreate)
            for (const Core::CCharString* folder : {&userDocumentsFolder, &userSkinsFolder, &userPresetsFolder})
                System::CreateFolderRecursive(folder->GetCString());
    }

    // Application-data levels <vendor>/<module name>, created in every form.
    text = nullptr;
    System::GetUserAppDataFolderPath(vendor, text, true);
    const Core::CCharString appDataBase = Adopt(text);
    if (*appDataBase.GetCString())
    {
        userDataFolder = Folder(appDataBase, {"Components", sub});
        globalSettingsFile = Join(appDataBase, {"Components", sub, "global.pref"});
    }

    const std::string id = userFolders == EUserFolders::External
                               ? std::string(vendor) + "_" + sub + "_"
                               : std::string(vendor) + "_BuiltInComponents_" + sub;
    packageId = id.c_str();
}

} // namespace Velmo::Audio::Plugin
