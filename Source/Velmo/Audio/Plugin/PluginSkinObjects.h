#pragma once

// The plug-in's engine values, controls and DSP objects as model objects of a skin.

namespace Velmo::Core
{
class ICommand;
}

namespace Velmo::AppEngine
{
class ISkinModel;
class ISkinModelExposure;
} // namespace Velmo::AppEngine

namespace Velmo::Audio::Plugin
{

class IPluginGUIConnections;

// Creates, over the sources of `connections`, the objects with the plug-in's fixed ids
// ("dsp.sample_rate", "dsp.input3", "midi.last_message", ...) that `exposure` accepts
// (every one when it is null; "midi.last_message" whenever the MIDI controller exists),
// each behind a proxy that refreshes on the skin model's timer, and enters them in
// `skinModel`, which owns everything made here from then on. The sources and the
// commands (each may be null) are not owned and must outlive the skin model; the change
// commands are attached to the writable objects that make up the plug-in's state.
// `pollSources` makes the param proxies read their sources on every tick. A null
// source skips its objects. Runs on the caller's thread; the set of sources must not
// change meanwhile.
void ExposePluginObjects(const IPluginGUIConnections& connections, AppEngine::ISkinModel& skinModel,
                         AppEngine::ISkinModelExposure* exposure, Core::ICommand* changeCommand,
                         Core::ICommand* nonTriggerChangeCommand, Core::ICommand* inputMIDIChangeCommand,
                         Core::ICommand* outputMIDIChangeCommand, bool pollSources);

} // namespace Velmo::Audio::Plugin
