#pragma once

#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::Plugin
{

class IPackageInfo;
class IStaticSettings;

// Holds the static settings that every instance of one package shares in the process. The
// first holder of a package creates them, the last one destroys them; packages are told
// apart by "<product>/<user sub-folder>" (an empty key without a package). Holders may be
// created and destroyed on any thread.
class CSharedAudioPluginConfigHolder
{
public:
    // Path flags selecting the data paths of a newly created settings object.
    enum EPathFlags
    {
        // User folders outside the module's component tree.
        ExternalPaths = 2,
        // User folders not created.
        NoCreatePaths = 4,
    };

    CSharedAudioPluginConfigHolder(const IPackageInfo* package, int pathFlags);
    CSharedAudioPluginConfigHolder(const CSharedAudioPluginConfigHolder&) = delete;
    CSharedAudioPluginConfigHolder& operator=(const CSharedAudioPluginConfigHolder&) = delete;
    virtual ~CSharedAudioPluginConfigHolder();

    const char* GetKey() const { return key.GetCString(); }
    IStaticSettings* GetStaticSettings() const { return staticSettings; }

protected:
    Core::CCharString key;
    IStaticSettings* staticSettings = nullptr;
};

} // namespace Velmo::Audio::Plugin
