#pragma once

// What the loading of a hosted plug-in asks or tells the user, through the platform's
// dialogs: which plug-in of a module holding several to insert, and that a module could not
// be loaded. Without a user interface the texts go to the message log and the answer is
// cancel. Model side, apart from the installation of the window layer's dialogs.

namespace Velmo::Audio::PluginHost
{

class IAudioPluginPropertyValue;

// The plug-ins a module offers, each made into a hosted value on request.
class IShellCandidates
{
public:
    virtual int GetCount() const = 0;
    // A new value (owned by the caller), or null when that plug-in cannot be made.
    virtual IAudioPluginPropertyValue* Create(int index) = 0;
    virtual ~IShellCandidates() = default;
};

// The chosen candidate (owned by the caller), or null: none at all, or the user cancelled.
// One candidate is taken without asking. Every candidate not chosen is destroyed.
IAudioPluginPropertyValue* SelectShellPlugin(void* parent, IShellCandidates& candidates, const char* kindName);

// "Could not load "<module>" ..." in a message box titled "Error Loading the Plug-In".
void ShowLoadError(void* owner, const char* moduleName, const char* kindName);

// Makes the window layer's message box and drop-down dialog the ones the loading of hosted
// plug-ins shows: the platform's dialog provider and the VST 2 and VST 3 loaders' chooser and
// error report. A host with a user interface calls it once at start-up; where no user answers
// (no presenter, no test playing the user) the window layer logs the texts and cancels.
void InstallPluginLoadDialogs();

} // namespace Velmo::Audio::PluginHost
