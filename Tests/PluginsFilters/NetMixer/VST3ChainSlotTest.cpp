// A real Debian VST 3 plug-in (zam-plugins' ZamComp) in a slot of the mixer's plug-in chain:
// loaded as the slot's hosted value, it processes inside the chain, its make-up gain is heard
// at the chain's output, and the slot's bypass takes it out again. Skips with a message when
// the package is not installed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "AudioBlock.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"
#include "Velmo/Core/RefCountItem.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests::VST3ChainSlot
{

using namespace Velmo::Audio;
using Audio::IO::TCPIO::Testing::CAudioBlock;
using Audio::VST3Host::CVST3PluginPropertyValue;

constexpr char Bundle[] = "/usr/lib/vst3/ZamComp.vst3";
constexpr double Rate = 48000.0;
constexpr int Block = 64;

using SlotItem =
    Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&, Core::OwnedPtr<CVST3PluginPropertyValue>>;

// The RMS of output channel c over the block.
double Rms(const CAudioBlock& block, size_t c)
{
    double sum = 0.0;
    for (float sample : block.data[c])
        sum += double(sample) * sample;
    return std::sqrt(sum / double(block.data[c].size()));
}

TEST(VST3ChainSlot, DebianPluginProcessesInsideTheChain)
{
    if (!std::filesystem::exists(Bundle))
        GTEST_SKIP() << Bundle << " is not installed (scripts/setup installs zam-plugins)";
    Platform::VST3::SetVST3Folders("/usr/lib/vst3");

    // The bundle's audio class, found by the class iteration, as the slot's value.
    Audio::VST3Host::CVST3ShellIterator classes(Bundle);
    classes.Start();
    ASSERT_FALSE(classes.IsDone());
    auto* value = new CVST3PluginPropertyValue;
    SlotItem* item = new SlotItem(value);
    ASSERT_TRUE(value->LoadPlugin(Bundle, classes.GetCurrentClassId()));
    classes.Stop();

    // Make-up gain at its top, everything else as it comes: a quiet signal stays under the
    // threshold, so the plug-in only adds the make-up gain.
    // Set up as the audio context sets up a slot's value.
    DSP::CAudioInitRecord record;
    record.sampleRate = Rate;
    record.maxBlockSize = Block;
    record.inputsCount = 2;
    record.outputsCount = 2;
    value->Init(record);

    auto& params = value->GetAdapter()->GetVST3Processor().GetParams();
    int makeup = -1;
    for (int i = 0; i < params.GetCount(); ++i)
        if (std::strstr(params.GetAt(i)->GetInfo().GetName(), "Makeup"))
            makeup = i;
    ASSERT_GE(makeup, 0) << "ZamComp has a make-up gain parameter";
    params.GetAt(makeup)->SetValue(params.GetAt(makeup)->GetInfo().GetMax());

    DSP::Filters::CPluginsChainFilter::Setup setup;
    setup.slotsCount = 2;
    DSP::Filters::CPluginsChainFilter chain(DSP::CProcessInfo(2, 2), setup);
    DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    chain.Init(Rate, config);
    DSP::CFilterProperties properties;
    properties.Resize(chain);
    for (int i = 0; i < properties.paramValues.GetCount(); ++i)
        properties.paramValues.SetValue(i, 0.0);
    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(1, item);
    properties.dirtyFlags[DSP::FilterObjectCustomProperties][1].SetDirty();
    chain.UpdateInputs(properties);

    CAudioBlock in(2, Block), out(2, Block);
    const auto run = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t c = 0; c < 2; ++c)
                for (int i = 0; i < Block; ++i)
                    in.data[c][size_t(i)] = 0.01f * float(std::sin(0.05 * double(b * Block + i) + double(c)));
            for (int c = 0; c < 2; ++c)
                in.views[c].SetSilent(false);
            DSP::CFilterProcessContext context;
            context.inputs = &in.streams;
            context.outputs = &out.streams;
            context.samplesCount = Block;
            chain.Process(context);
            for (size_t c = 0; c < 2; ++c)
                for (float sample : out.data[c])
                    ASSERT_TRUE(std::isfinite(sample)) << "block " << b;
        }
    };
    run(200);
    for (size_t c = 0; c < 2; ++c)
    {
        const double gain = Rms(out, c) / Rms(in, c);
        EXPECT_GT(gain, 2.0) << "channel " << c << ": the make-up gain is heard through the chain";
    }

    // The slot's bypass takes the plug-in out.
    properties.ClearDirtyFlags();
    properties.paramValues.SetValue(1, 1.0);
    properties.dirtyFlags[DSP::FilterObjectParams][1].SetDirty();
    chain.UpdateInputs(properties);
    run(50);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_NEAR(Rms(out, c) / Rms(in, c), 1.0, 0.05) << "channel " << c << " bypassed";

    properties.ClearDirtyFlags();
    properties.customPropertyValues.SetValue(1, nullptr);
    properties.dirtyFlags[DSP::FilterObjectCustomProperties][1].SetDirty();
    chain.UpdateInputs(properties);
    item->Release();
    Platform::VST3::SetVST3Folders(nullptr);
}

} // namespace Velmo::Tests::VST3ChainSlot

VELMO_VST3_FOREIGN_CALLS_END
