// Feeds arbitrary text to the plug-in state reader, as host chunks and preset files reach
// it. Whatever parses as a document is read into one instance over the fake DSP core (input
// string, curve and DSP state, two I/O configurations), under the context that the first
// byte picks and as a complete or a partial stream. The values the reader stores must stay
// inside their ranges, and the instance's own state must then write and read back.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <tinyxml2.h>

#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/Serialization/XmlBaseDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

using namespace Velmo;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// One instance for the whole run, connected to parameter objects like a host adapter's.
struct CInstance
{
    CInstance()
    {
        Tests::FakeDSPCoreOptions options;
        options.inputString = true;
        options.inputCurve = true;
        options.dspState = true;
        options.alternativeConfigurations = {{1, 1}};
        Audio::Plugin::CAudioPluginConfiguration configuration;
        configuration.dspCore = new Tests::CFakeDSPCore(options);
        configuration.hasAudioIOConfig = true;
        configuration.defaultPresetMode = 1;
        internals = std::make_unique<Audio::Plugin::CAudioPluginInternalsBase>(configuration, &settings, "AAX");
        const auto& infos = internals->GetInputParamInfos();
        params.SetSize(infos.GetCount());
        for (int i = 0; i < infos.GetCount(); ++i)
        {
            params[i].GetInfo().CopyFrom(infos.GetAt(i));
            params[i].GetInfo().TakeMetadata(infos.GetAt(i)->GetMetadata(), 0);
        }
        internals->Connect(&params, nullptr, nullptr, nullptr);
    }

    void CheckRanges()
    {
        const int ioCount = internals->GetDSPCore()->GetProcessInfo().GetIOConfigurations().GetCount();
        const int io = internals->GetSelectedIOConfigValue().GetValue();
        Check(io >= -1 && io < ioCount);
        const int channel = internals->GetProgramChangeChannelValue().GetValue();
        Check(channel >= -1 && channel <= 16);
        for (int i = 0; i < params.GetCount(); ++i)
            Check(!std::isnan(params[i].GetValue()));
    }

    // Data paths in a folder that does not exist: no preset or settings file is read or written.
    Tests::CTestStaticSettings settings{"/nonexistent-velmo-fuzz/"};
    std::unique_ptr<Audio::Plugin::CAudioPluginInternalsBase> internals;
    Audio::Plugin::TObjectsCollection<DataModel::Objects::CMTCaptureParam, DataModel::ICaptureParam> params;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Kept for the whole run: building an instance starts threads.
    static CInstance* instance = new CInstance();

    const bool partial = (data[0] & 1) != 0;
    static const char* const contexts[] = {nullptr, "Preset", "Init", "Undo"};
    Containers::CNamedAttributes context;
    if (const char* applicative = contexts[(data[0] >> 1) & 3])
        context.SetValue("ApplicativeContext", applicative);
    if ((data[0] & 8) != 0)
        context.SetValue("host_controller_locked", "true");
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    tinyxml2::XMLDocument document;
    document.Parse(text, length);
    if (document.Error() || document.RootElement() == nullptr)
        return 0;
    Serialization::CXmlBaseDataObject stream(document.RootElement(), Serialization::CXmlBaseDataObject::ModeAttributes,
                                            &context, partial);
    Check(instance->internals->DeSerialize(stream));
    instance->CheckRanges();

    Serialization::CXmlDataObject written("Preset", Serialization::CXmlBaseDataObject::ModeAttributes);
    written.SetContext(&context);
    instance->internals->Serialize(written);
    Check(instance->internals->DeSerialize(written));
    instance->CheckRanges();
    return 0;
}
