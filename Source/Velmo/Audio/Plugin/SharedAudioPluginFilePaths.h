#pragma once

#include "Velmo/Audio/Plugin/AudioPluginFilePathsBase.h"

namespace Velmo::Audio::Plugin
{

class IPackageInfo;

// Data paths of a built-in effect offered as a plug-in of its own: its resources below the
// module's data folder in "Resources/Components/<sub>", its user files in the documents
// folder below "<vendor>/<product>/Components/<sub>", its settings in the application data
// below "<vendor>/<module>/Components/<sub>" (sub = the package's user sub-folder, vendor
// "Ostrand Audio" when the package names none). Paths are normalized. Construction creates
// the vendor and product levels of the documents folder, the vendor and module levels of the
// application data, and the user folder with its "Skins" and "Presets"; failures are
// ignored. Without a documents folder the user paths stay empty and nothing is created there.
class CSharedAudioPluginFilePaths : public CAudioPluginFilePathsBase
{
public:
    // A null package gives the vendor "Ostrand Audio" and an empty product and sub-folder.
    explicit CSharedAudioPluginFilePaths(const IPackageInfo* package);

protected:
    enum class EUserFolders
    {
        Create,
        NoCreate,
        // Below "<vendor>/<sub>" of the documents folder, created.
        External,
    };
    CSharedAudioPluginFilePaths(const IPackageInfo* package, EUserFolders userFolders);

private:
    // JoinPath, normalized.
    static Core::CCharString NormalizedPath(const Core::CCharString& base, std::initializer_list<const char*> parts);
};

// The same paths; the user folder and its sub-folders are not created.
class CSharedAudioPluginFilePathsNoCreate : public CSharedAudioPluginFilePaths
{
public:
    explicit CSharedAudioPluginFilePathsNoCreate(const IPackageInfo* package)
        : CSharedAudioPluginFilePaths(package, EUserFolders::NoCreate)
    {
    }
};

// User folders outside the module's component tree: "<documents>/<vendor>/<sub>", with
// "Skins" and "Presets" below it (created); package id "<vendor>_<sub>_".
class CSharedExternalAudioPluginFilePaths : public CSharedAudioPluginFilePaths
{
public:
    explicit CSharedExternalAudioPluginFilePaths(const IPackageInfo* package)
        : CSharedAudioPluginFilePaths(package, EUserFolders::External)
    {
    }
};

} // namespace Velmo::Audio::Plugin
