/*
 * Works out all data paths of a package once, in the constructor, from its vendor, product and
 * user sub-folder. Resources come first, then the user's documents folders, then the application
 * data and the package id. The folder mode changes only the documents part and the id; resources
 * and settings keep the same layout in every mode. The derived classes just choose the mode.
 */
#include "Velmo/Audio/Plugin/SharedAudioPluginFilePaths.h"

#include <initializer_list>
#include <string>

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace Velmo::Audio::Plugin
{

CSharedAudioPluginFilePaths::CSharedAudioPluginFilePaths(const IPackageInfo* package)
    : CSharedAudioPluginFilePaths(package, EUserFolders::Create)
{
}

CSharedAudioPluginFilePaths::CSharedAudioPluginFilePaths(const IPackageInfo* package, EUserFolders userFolders)
{
    const char* vendor = VendorName(package);
    const char* product = package ? package->GetProductName() : "";
    const char* sub = package ? package->GetUserSubFolder() : "";

    char* text = nullptr;
    System::GetModuleDataFolderPath(text);
    SetFactoryPaths(NormalizedPath(AdoptText(text), {"Resources", "Components", sub}));

    // Documents levels <vendor>/<product>, created in every form.
    text = nullptr;
    System::GetDocumentsSubfolderPath(vendor, product, text, true);
    Core::CCharString documentsBase = AdoptText(text);
    // The external form drops the product level. With vendor V, product P and sub-folder S, the
    // user root is V/S here and V/P/Components/S otherwise. The call above has already created
    // V/P, so this one creates nothing.
    if (userFolders == EUserFolders::External && !documentsBase.IsEmpty())
    {
        text = nullptr;
        System::GetDocumentsSubfolderPath(vendor, nullptr, text, false);
        documentsBase = AdoptText(text);
    }
    if (!documentsBase.IsEmpty())
    {
        const Core::CCharString userRoot = userFolders == EUserFolders::External
                                               ? NormalizedPath(documentsBase, {sub})
                                               : NormalizedPath(documentsBase, {"Components", sub});
        userDocumentsFolder = FolderPath(userRoot, {});
        userSkinsFolder = FolderPath(userRoot, {"Skins"});
        userPresetsFolder = FolderPath(userRoot, {"Presets"});
        // Covers both Create and External; only NoCreate leaves these three folders as they are.
        if (userFolders != EUserFolders::NoCreate)
            for (const Core::CCharString* folder : {&userDocumentsFolder, &userSkinsFolder, &userPresetsFolder})
                System::CreateFolderRecursive(folder->GetCString());
    }

    // Application-data levels <vendor>/<module name>, created in every form.
    text = nullptr;
    System::GetUserAppDataFolderPath(vendor, text, true);
    const Core::CCharString appDataBase = AdoptText(text);
    // Without an application data folder, the data folder and settings file are not set here.
    if (!appDataBase.IsEmpty())
    {
        userDataFolder = FolderPath(appDataBase, {"Components", sub});
        globalSettingsFile = NormalizedPath(appDataBase, {"Components", sub, "global.pref"});
    }

    // Vendor V and sub-folder S give "V_S_" in external mode and "V_BuiltInComponents_S" in the
    // other two.
    const std::string id = userFolders == EUserFolders::External
                               ? std::string(vendor) + "_" + sub + "_"
                               : std::string(vendor) + "_BuiltInComponents_" + sub;
    packageId = id.c_str();
}

Core::CCharString CSharedAudioPluginFilePaths::NormalizedPath(const Core::CCharString& base,
                                                              std::initializer_list<const char*> parts)
{
    Core::CCharString path = JoinPath(base, parts);
    // Rewrites the joined path in place.
    System::NormalizePath(path);
    return path;
}

} // namespace Velmo::Audio::Plugin
