#pragma once

// What the loading of a hosted plug-in asks or tells the user, through the platform's
// dialogs: which plug-in of a module holding several to insert, and that a module could not
// be loaded.

namespace Velmo::Audio::PluginHost
{

// Makes the window layer's message box and drop-down dialog the ones the loading of hosted
// plug-ins shows: the platform's dialog provider and the VST 2 and VST 3 loaders' chooser and
// error report. A host with a user interface calls it once at start-up; where no user answers
// (no presenter, no test playing the user) the window layer logs the texts and cancels.
void InstallPluginLoadDialogs();

} // namespace Velmo::Audio::PluginHost
