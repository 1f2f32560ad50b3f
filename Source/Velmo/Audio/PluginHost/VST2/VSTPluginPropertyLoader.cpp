/*
 * Turns a module path into a new plug-in value. Load lists the module's plug-ins with an iterator,
 * ChooseHostedPluginFactory clones the factories it yields and settles on one, asking the user
 * when there are several, and that factory creates the value. The chooser and the error reporter
 * are process-wide function objects behind one mutex. Code that uses them copies the function
 * under the lock and calls the copy afterwards. Two registration functions publish the same loader
 * class to a registry and to the plug-ins chain.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"

#include <mutex>
#include <string>

#include "Platform/Shell/Dialogs.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST2/VSTShellIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/ClassObjectFactory.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Runtime/StaticFactory.h"

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VSTHost::CVSTPluginPropertyLoader,
                                               Velmo::DataModel::Objects::IDynamicPropertyValueLoader>;

namespace Velmo::Audio::VSTHost
{

namespace
{

// Made on first use: a module may install its hooks while static objects are still being
// constructed, before namespace-scope ones of this file would be.
std::mutex& HooksMutex()
{
    static std::mutex mutex;
    return mutex;
}
HostedPluginChooser& Chooser()
{
    static HostedPluginChooser chooser;
    return chooser;
}
HostedPluginErrorReporter& Reporter()
{
    static HostedPluginErrorReporter reporter;
    return reporter;
}

} // namespace

// Takes effect for later choices; one already running keeps the copy it took. An empty function
// brings back the framework's own dialog.
void SetHostedPluginChooser(HostedPluginChooser value)
{
    std::lock_guard<std::mutex> lock(HooksMutex());
    Chooser() = std::move(value);
}

// An empty function brings back the log entry and message box of ShowPluginLoadError.
void SetHostedPluginErrorReporter(HostedPluginErrorReporter value)
{
    std::lock_guard<std::mutex> lock(HooksMutex());
    Reporter() = std::move(value);
}

std::unique_ptr<PluginHost::IAudioPluginPropertyValueFactory>
ChooseHostedPluginFactory(Containers::IConstIterator<PluginHost::IAudioPluginPropertyValueFactory>& iterator,
                          const char* typeWord)
{
    // The list owns clones, so the factories stay valid after the iterator is stopped.
    std::vector<std::unique_ptr<PluginHost::IAudioPluginPropertyValueFactory>> factories;
    // A shell listing without end is cut: no module holds this many plug-ins.
    constexpr size_t MaxFactories = 4096;
    for (iterator.Begin(); !iterator.IsAtEnd() && factories.size() < MaxFactories; iterator.Next())
        if (const auto* factory = iterator.Get())
            factories.emplace_back(factory->Clone());
    // Stopped before a dialog may open, so the listing is not held while the user decides. This
    // also ends a listing that was cut at MaxFactories.
    iterator.Stop();
    if (factories.empty())
        return nullptr;
    if (factories.size() == 1)
        return std::move(factories.front());
    HostedPluginChooser choose;
    {
        // The lock covers the copy alone. A dialog can stay open for long, and a chooser that set
        // a new hook while the mutex was held would deadlock, as std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(HooksMutex());
        choose = Chooser();
    }
    std::vector<std::string> names;
    for (const auto& factory : factories)
        names.emplace_back(factory->GetName());
    const std::string title = std::string(typeWord) + " Plug-In Shell - Select";
    const char* prompt = "Please select the plug-in to insert:";
    // Starts as "none", so a dialog that leaves the index alone counts as a cancel.
    int chosen = -1;
    // Without a chooser of the application's, the framework's own dialog asks (on screen).
    if (choose)
        chosen = choose(title.c_str(), prompt, names);
    else if (Platform::GetDialogProvider().ShowDropDownDialog(nullptr, title.c_str(), prompt, names, chosen) ==
             Platform::DialogUnavailable)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "%s plug-in shell offers %d plug-ins and no choice can be shown", typeWord,
                                     int(factories.size()));
        return nullptr;
    }
    // Covers both a cancel (-1) and an index past the list: with 3 factories, 0 to 2 pass and 3
    // gives null.
    if (chosen < 0 || chosen >= int(factories.size()))
        return nullptr;
    return std::move(factories[size_t(chosen)]);
}

void ShowPluginLoadError(const char* fileTitle, const char* typeWord)
{
    // A null title shows as empty quotes, but `typeWord` must not be null, since it is appended
    // unchecked.
    const std::string text = std::string("Could not load \"") + (fileTitle ? fileTitle : "") +
                             "\"\n\nPlease check that this is a compatible 64-bit Intel " + typeWord + " plug-in.";
    HostedPluginErrorReporter report;
    {
        std::lock_guard<std::mutex> lock(HooksMutex());
        report = Reporter();
    }
    if (report)
    {
        report("Error Loading the Plug-In", text.c_str());
        return;
    }
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Error Loading the Plug-In: %s", text.c_str());
    // The framework's own box tells a person in front of the display.
    Platform::GetDialogProvider().ShowMessageBox(nullptr, "Error Loading the Plug-In", text.c_str());
}

DataModel::Objects::IDynamicPropertyValue* CVSTPluginPropertyLoader::Load(const char* path)
{
    const std::string modulePath = path ? path : "";
    CVSTPluginIterator iterator(modulePath);
    // This pass only tells whether the module holds a plug-in at all. ChooseHostedPluginFactory
    // calls Begin again and so starts from the first one.
    iterator.Begin();
    if (iterator.IsAtEnd())
    {
        ShowPluginLoadError(FileTitle(modulePath).c_str(), "VST");
        return nullptr;
    }
    // The user picked this module: its folder may serve stored paths from now on.
    const size_t slash = modulePath.find_last_of('/');
    // "/opt/vst/Synth.so" allows "/opt/vst"; a bare file name allows nothing. This comes before
    // the choice, so the folder stays allowed when the user then cancels.
    if (slash != std::string::npos)
        AllowVST2Folder(modulePath.substr(0, slash));
    std::unique_ptr<PluginHost::IAudioPluginPropertyValueFactory> factory = ChooseHostedPluginFactory(iterator, "VST");
    // No error box here: the module did list plug-ins, and a cancelled choice is not a failed
    // load.
    if (!factory)
        return nullptr;
    return factory->CreateValue();
}

namespace
{
using VST2LoaderFactory =
    DataModel::Objects::TClassObjectFactory<DataModel::Objects::IDynamicPropertyValueLoader, CVSTPluginPropertyLoader>;
// Both registration functions loop over this list, so a name added here reaches the registry and
// the chain slots alike.
constexpr const char* VST2LoaderNames[] = {"so_file_loader", "dll_file_loader"};
} // namespace

void RegisterVST2Loaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry)
{
    for (const char* name : VST2LoaderNames)
        registry.Add(new VST2LoaderFactory(name));
}

void RegisterVST2ChainLoaders()
{
    for (const char* name : VST2LoaderNames)
        DSP::Filters::CPluginsChainFilter::RegisterModuleLoader(name, VST2LoaderFactory(name));
}

} // namespace Velmo::Audio::VSTHost
