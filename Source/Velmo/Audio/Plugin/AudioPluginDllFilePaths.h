#pragma once

#include "Velmo/Audio/Plugin/AudioPluginFilePathsBase.h"

namespace Velmo::Audio::Plugin
{

class IPackageInfo;

// The data paths of the plug-in module itself, with M = the module's file name without its
// last extension and V = the package's vendor ("Ostrand Audio" when it names none):
// - factory data in the folder "M data" beside the module: "Model", "About", "Legal",
//   "Skins", "Presets" and "manual.pdf";
// - settings in <application data>/V/M: "global.pref";
// - user files in <Documents>/V/<product, or M without one>/<user sub-folder>: "Presets",
//   "Skins".
// Construction creates the vendor and product (or module) levels of both user bases and the
// user folder with its "Skins" and "Presets" when missing; failures are ignored and the paths
// are handed out all the same. When the system gives no application data or Documents
// folder, the paths below it stay empty and nothing is created there.
class CAudioPluginDllFilePaths : public CAudioPluginFilePathsBase
{
public:
    // A null package gives the vendor "Ostrand Audio", an empty product and sub-folder.
    explicit CAudioPluginDllFilePaths(const IPackageInfo* packageInfo);

protected:
    // The paths of the module at `modulePath`.
    CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* modulePath);

private:
    // A known folder followed by the given levels, each created when it is reached; "" when
    // the system has no such folder.
    static Core::CCharString UserBase(bool (*knownFolder)(char*&), std::initializer_list<const char*> levels);
};

} // namespace Velmo::Audio::Plugin
