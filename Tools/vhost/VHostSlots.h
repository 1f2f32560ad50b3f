#pragma once

// Plug-in slots set from the command line. A slot is one of the module's custom properties,
// stored in its state chunk as "obj<n>" under "inputCustomProperties"; it is set by editing
// that chunk through the framework's XML data object and loading it back into the instance.
// Main thread, before processing.

#include <string>
#include <utility>
#include <vector>

namespace VHost
{

class CInstance;

// The names the module publishes for its strings (`strings`) or its custom properties, in the
// order of their numbers; empty when the module publishes none.
std::vector<std::string> ObjectNames(CInstance& instance, bool strings);
// The built-in effects the module's slots take: (name, class id), in the module's order.
std::vector<std::pair<std::string, std::string>> BuiltInPlugins(CInstance& instance);

// `spec` is "<slot>=<plug-in>", the slot given by its published name or its number, the
// plug-in an absolute VST 2 module (".so") or VST 3 bundle (".vst3") inside the plug-in
// search roots, or a built-in effect by name or class id ("{...}"). False with `error` (one line) for a malformed spec,
// a slot the module lacks, a path outside the roots, a module that does not load, or a
// plug-in that the instance does not take.
bool SetSlot(CInstance& instance, const std::string& spec, std::string& error);

// `spec` is "<string>=<text>", the string given by its published name or its number (as
// stored, "s<n>" under "inputStrings"), set to `text` through the state chunk. False with
// `error` for a malformed spec, a string the module lacks, or a text the instance does not
// keep.
bool SetString(CInstance& instance, const std::string& spec, std::string& error);
// Every string of the model with its text now, in order.
std::vector<std::string> DescribeStrings(CInstance& instance);

// The number of custom properties in the instance's state (the slot numbers run below it).
int CountCustomProperties(CInstance& instance);

// What each custom property holds now: "" when empty, else the plug-in kind ("vst", "vst3",
// "Builtin", or the stored class id of another value) and its stored path or id.
struct SSlotInfo
{
    int number = 0;
    std::string kind, plugin, name;
    // The slot's published name ("" when the module publishes none).
    std::string slotName;
};
std::vector<SSlotInfo> DescribeSlots(CInstance& instance);

} // namespace VHost
