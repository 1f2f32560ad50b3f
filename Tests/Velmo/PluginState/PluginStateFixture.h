#pragma once

// One plug-in instance over the fake DSP core, with data paths in temporary folders and
// parameter objects like a host adapter's, for the tests of the plug-in state.

#include <memory>
#include <string>

#include "Support/FakeDSPCore.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/StaticSettings.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace Velmo::Tests
{

// Data paths whose preset folders lie in temporary folders; everything else is empty.
class CStateTestDataPath : public Audio::Plugin::IAudioPluginDataPath
{
public:
    CStateTestDataPath()
        : factoryPresets(root / "Factory/"), userPresets(root / "User/"), globalSettings(root / "global.pref")
    {
    }

    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetDataPath() const override { return ""; }
    const char* GetFactoryPresetsPath() const override { return factoryPresets.c_str(); }
    const char* GetFactorySkinsPath() const override { return ""; }
    const char* GetLegalPath() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return globalSettings.c_str(); }
    const char* GetUserDataPath() const override { return ""; }
    const char* GetUserDocumentsPath() const override { return ""; }
    const char* GetUserPresetsPath() const override { return userPresets.c_str(); }
    const char* GetUserSkinsPath() const override { return ""; }
    const char* GetPackageId() const override { return "StateTest"; }

    CTemporaryFolder root;
    std::string factoryPresets;
    std::string userPresets;
    std::string globalSettings;
};

class CStateTestStaticSettings : public Audio::Plugin::IStaticSettings
{
public:
    void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) override
    {
        if (initialised)
            return;
        initialised = true;
        defaults.SetParamInfos(params, outputParams);
    }
    Audio::Plugin::IAudioPluginDefaultSettings* GetDefaultSettings() override { return &defaults; }
    const Audio::Plugin::IAudioPluginDataPath* GetDataPath() const override { return &paths; }

    CStateTestDataPath paths;
    Audio::Plugin::CAudioPluginDefaultSettings defaults{&paths};
    bool initialised = false;
};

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
        core = new CFakeDSPCore(options.core);
        Audio::Plugin::CAudioPluginConfiguration configuration;
        configuration.dspCore = core;
        configuration.hasAudioIOConfig = options.hasAudioIOConfig;
        configuration.hostStateEnabled = options.hostStateEnabled;
        configuration.defaultPresetMode = options.defaultPresetMode;
        internals = std::make_unique<CStateTestInternals>(configuration, &settings, options.formatName);

        const auto& inputInfos = internals->GetInputParamInfos();
        params.SetSize(inputInfos.GetCount());
        for (int i = 0; i < inputInfos.GetCount(); ++i)
        {
            params[i].GetInfo().CopyFrom(inputInfos.GetAt(i));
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
        internals->Connect(&params, &outputs, nullptr, &hostCommand);
    }
    ~CStateTestInstance()
    {
        internals->Teardown();
        internals.reset();
    }

    CStateTestInternals& operator*() { return *internals; }
    CStateTestInternals* operator->() { return internals.get(); }

    struct CCountingCommand : Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    };

    CStateTestStaticSettings settings;
    CFakeDSPCore* core = nullptr;
    std::unique_ptr<CStateTestInternals> internals;
    Params params;
    Outputs outputs;
    CCountingCommand hostCommand;
};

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
