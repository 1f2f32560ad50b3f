/*
 * Creates the plug-in internals from a set of options, makes one parameter object for each input
 * and output info they report, and connects the two sides. Tests then work on the internals
 * through the arrow operator and can look at the fake core, the parameters and the count of host
 * commands directly. Destruction tears the internals down first, while all they were connected to
 * still exists. MakeStateContext builds the attributes that a state read or write can carry.
 */
#pragma once

// One plug-in instance over the fake DSP core, with data paths in a temporary folder of its
// own and parameter objects like a host adapter's, for the tests of the plug-in state.

#include <memory>
#include <string>

#include "Support/FakeDSPCore.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace Velmo::Tests
{

// Opens the state members to the tests.
class CStateTestInternals : public Audio::Plugin::CAudioPluginInternalsBase
{
public:
    using CAudioPluginInternalsBase::CAudioPluginInternalsBase;
    using CAudioPluginInternalsBase::currentPresetFilePath;
    using CAudioPluginInternalsBase::currentPresetName;
    using CAudioPluginInternalsBase::dspStateRestorePending;
    using CAudioPluginInternalsBase::lastMidiOutputValue;
    using CAudioPluginInternalsBase::lastMidiParamValue;
};

// The core options go to the fake core and formatName to the internals' constructor; the rest is
// copied into the plug-in configuration.
struct CStateTestInstanceOptions
{
    FakeDSPCoreOptions core;
    bool hasAudioIOConfig = false;
    bool hostStateEnabled = true;
    int defaultPresetMode = 0;
    const char* formatName = "AAX";
};

class CStateTestInstance
{
public:
    using Params = Audio::Plugin::TObjectsCollection<DataModel::Objects::CMTCaptureParam, DataModel::ICaptureParam>;
    using Outputs =
        Audio::Plugin::TObjectsCollection<DataModel::Objects::CMTCaptureParam, DataModel::IConstCaptureParam>;

    explicit CStateTestInstance(const CStateTestInstanceOptions& options = {})
    {
        // This class never deletes the core; it passes the pointer on in the configuration and
        // keeps it for the tests to use.
        core = new CFakeDSPCore(options.core);
        Audio::Plugin::CAudioPluginConfiguration configuration;
        configuration.dspCore = core;
        configuration.hasAudioIOConfig = options.hasAudioIOConfig;
        configuration.hostStateEnabled = options.hostStateEnabled;
        configuration.defaultPresetMode = options.defaultPresetMode;
        internals = std::make_unique<CStateTestInternals>(configuration, &settings, options.formatName);

        // The infos come from the internals, so these have to be constructed before the
        // collections can be sized.
        const auto& inputInfos = internals->GetInputParamInfos();
        params.SetSize(inputInfos.GetCount());
        for (int i = 0; i < inputInfos.GetCount(); ++i)
        {
            params[i].GetInfo().CopyFrom(inputInfos.GetAt(i));
            // The metadata is shared with the internals' info and not copied.
            params[i].GetInfo().TakeMetadata(inputInfos.GetAt(i)->GetMetadata(), 0);
            params[i].SetValue(inputInfos.GetAt(i)->GetDefault());
        }
        const auto& outputInfos = internals->GetOutputParamInfos();
        outputs.SetSize(outputInfos.GetCount());
        for (int i = 0; i < outputInfos.GetCount(); ++i)
        {
            outputs[i].GetInfo().CopyFrom(outputInfos.GetAt(i));
            outputs[i].GetInfo().TakeMetadata(outputInfos.GetAt(i)->GetMetadata(), 0);
        }
        // Comes last, when both collections have their final size and content. The internals
        // receive pointers to members of this object, which cannot be copied or moved because of
        // its unique_ptr and its declared destructor.
        internals->Connect(&params, &outputs, nullptr, &hostCommand);
    }
    ~CStateTestInstance()
    {
        internals->Teardown();
        // Reset by hand because params, outputs and hostCommand are declared after internals and
        // would otherwise be destroyed before it.
        internals.reset();
    }

    CStateTestInternals& operator*() { return *internals; }
    CStateTestInternals* operator->() { return internals.get(); }

    struct CCountingCommand : Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    };

    // The data paths lie in `folder`, which outlives the settings over them.
    CTemporaryFolder folder;
    // Initialised from folder.Path(), so it must stay declared after folder.
    CTestStaticSettings settings{folder.Path() + "/"};
    CFakeDSPCore* core = nullptr;
    std::unique_ptr<CStateTestInternals> internals;
    Params params;
    Outputs outputs;
    CCountingCommand hostCommand;
};

// An attribute that does not apply is left out: a null applicative or a false flag stores nothing,
// so the defaults give an empty context for null.
inline Containers::CNamedAttributes MakeStateContext(const char* applicative, bool hostControllerLocked = false)
{
    Containers::CNamedAttributes context;
    if (applicative != nullptr)
        context.SetValue("ApplicativeContext", applicative);
    if (hostControllerLocked)
        context.SetValue("host_controller_locked", "true");
    return context;
}

} // namespace Velmo::Tests
