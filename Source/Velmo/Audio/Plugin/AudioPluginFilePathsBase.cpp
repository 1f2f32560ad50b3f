/*
 * Helpers with which a derived class fills its path texts. JoinPath appends components, FolderPath
 * builds on it for folders, and SetFactoryPaths uses both to derive the factory set from one data
 * folder.
 */
#include "Velmo/Audio/Plugin/AudioPluginFilePathsBase.h"

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::Plugin
{

const char* CAudioPluginFilePathsBase::VendorName(const IPackageInfo* package)
{
    // An empty vendor name counts as none; the name itself must not be null, as its first
    // character is read.
    return package && *package->GetVendorName() ? package->GetVendorName() : "Ostrand Audio";
}

Core::CCharString CAudioPluginFilePathsBase::AdoptText(char* text)
{
    // Copied before the delete; deleting null does nothing, so null needs no branch.
    Core::CCharString result(text ? text : "");
    delete[] text;
    return result;
}

Core::CCharString CAudioPluginFilePathsBase::JoinPath(const Core::CCharString& base,
                                                      std::initializer_list<const char*> parts)
{
    Core::CCharString path(base);
    // Skipping empty parts lets callers pass optional levels unchecked: "D:/U" with {""} stays
    // "D:/U".
    for (const char* part : parts)
        if (part && *part)
            System::AppendPathComponent(path, part);
    return path;
}

Core::CCharString CAudioPluginFilePathsBase::FolderPath(const Core::CCharString& base,
                                                        std::initializer_list<const char*> parts)
{
    Core::CCharString path = JoinPath(base, parts);
    System::NormalizePath(path);
    // Comes last, so that the ending holds whatever normalizing did to it.
    System::EnsureTrailingSeparator(path);
    return path;
}

void CAudioPluginFilePathsBase::SetFactoryPaths(const Core::CCharString& data)
{
    modelFile = JoinPath(data, {"Model", "model.model"});
    sharedModelFile = JoinPath(data, {"Model", "shared.model"});
    globalModelFile = JoinPath(data, {"Model", "global.model"});
    manualFile = JoinPath(data, {"manual.pdf"});
    aboutFile = JoinPath(data, {"About", "about.xml"});
    legalFolder = FolderPath(data, {"Legal"});
    factorySkinsFolder = FolderPath(data, {"Skins"});
    // Reads factorySkinsFolder, so it must follow the line that sets it.
    defaultSkinFile = JoinPath(factorySkinsFolder, {"default.xml"});
    factoryPresetsFolder = FolderPath(data, {"Presets"});
    dataFolder = data;
}

} // namespace Velmo::Audio::Plugin
