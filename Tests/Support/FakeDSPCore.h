/*
 * Provides a scriptable audio core whose shape is fixed by an options struct and whose calls can
 * be checked through public counters and recorded values. The constructor turns the options into
 * parameter and object descriptions and sizes the value arrays to match. Parameters reach
 * `paramValues` by two ways, UpdateInputs between blocks and the end properties of a block's
 * variations, and both go through TakeParams. Output text travels the other way: SetOutputText
 * marks a change as pending, and UpdateOutputObjects turns that into a dirty flag.
 */
#pragma once

// A small configurable DSP core for the tests of the plug-in internals and their parts: a
// few input parameters (optionally with slope limits in their metadata), output and
// secondary output parameters, optional input string, curve and custom property, an
// optional output string, and an optional DSP state. It multiplies every input channel by
// `gain` into the matching output channel and records what the internals hand it.
// Processing allocates nothing once Init ran.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Tests
{

// The defaults describe a core with two channels in and out, two input parameters and one output
// parameter.
struct FakeDSPCoreOptions
{
    int inputParams = 2;
    int outputParams = 1;
    int secondaryOutputParams = 0;
    int inputChannels = 2;
    int outputChannels = 2;
    // I/O configurations 1, 2, ... as {inputs, outputs}; configuration 0 is the main one.
    std::vector<std::pair<int, int>> alternativeConfigurations;
    // Each of these four switches adds a single object of its kind, at index 0.
    bool inputString = false;
    bool inputCurve = false;
    bool inputCustomProperty = false;
    bool outputString = false;
    bool dspState = false;
    int latency = 0;
    // Per input parameter, "max_slope" / "min_slope" metadata; 0 = none.
    std::vector<double> maxSlopes;
    // May be shorter than the number of parameters; those without an entry have no limit. Values
    // are meant to be negative or 0, as they become the lower end of a range that ends at 0.
    std::vector<double> minSlopes;
    // Every input and output parameter gets a writable "display_name" metadata string.
    bool displayNames = false;
    // Input parameter range (all parameters).
    double paramMin = 0.0;
    double paramMax = 1.0;
    double paramDefault = 0.5;
};

// The DSP state: one int that the core copies from its live value on save and back on
// restore.
class CFakeDSPState : public virtual Serialization::ISerializable
{
public:
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const std::int32_t v = value;
        return stream.WriteInt("value", v);
    }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Reading into a local first leaves `value` as it was when the read fails.
        std::int32_t v = 0;
        if (!stream.ReadInt("value", &v))
            return false;
        value = v;
        return true;
    }
    std::int32_t value = 0;
};

class CFakeDSPCore : public Audio::DSP::CBaseCoreDSPFilter
{
public:
    using Options = FakeDSPCoreOptions;

    // Inside the constructor `options` is the argument, not the member of the same name.
    explicit CFakeDSPCore(const Options& options = Options{}) : options(options), processInfo(MakeProcessInfo(options))
    {
        using namespace DataModel::Objects;
        latency = options.latency;
        inputParamInfos.Resize(options.inputParams);
        for (int i = 0; i < options.inputParams; ++i)
        {
            // Names count from 1 (In1, In2, ...). The longest, "In" with ten digits and the
            // terminator, takes 13 of the 16 bytes.
            char name[16];
            std::snprintf(name, sizeof(name), "In%d", i + 1);
            CParamInfo info(2, options.paramMin, options.paramMax, options.paramDefault, name);
            const double up = i < int(options.maxSlopes.size()) ? options.maxSlopes[size_t(i)] : 0.0;
            const double down = i < int(options.minSlopes.size()) ? options.minSlopes[size_t(i)] : 0.0;
            // Metadata is created only when there is something to put in it, so a plain parameter
            // has none from here.
            if (up != 0.0 || down != 0.0 || options.displayNames)
            {
                auto* metadata = new CMTSharedMetadata();
                if (up != 0.0)
                    metadata->AddMaxSlopeAttribute(up);
                // The arguments follow the order used for the parameter itself: minimum, maximum,
                // default. A limit of -5 gives the range -5 to 0 with -5 as its default.
                if (down != 0.0)
                    metadata->AddReadOnlyParamAttribute("min_slope", CParamInfo(2, down, 0, down, "Min Slope"));
                if (options.displayNames)
                    metadata->AddStringAttribute("display_name", CStringInfo("Display Name", "", name));
                info.TakeMetadata(metadata, 1);
            }
            inputParamInfos[i] = info;
        }
        outputParamInfos.Resize(options.outputParams);
        for (int i = 0; i < options.outputParams; ++i)
        {
            outputParamInfos[i] = CParamInfo(2, 0.0, 1.0, 0.0, "Out");
            if (options.displayNames)
            {
                auto* metadata = new CMTSharedMetadata();
                metadata->AddStringAttribute("display_name", CStringInfo("Display Name", "", "Out"));
                outputParamInfos[i].TakeMetadata(metadata, 1);
            }
        }
        secondaryOutputParamInfos.Resize(options.secondaryOutputParams);
        for (int i = 0; i < options.secondaryOutputParams; ++i)
            secondaryOutputParamInfos[i] = CParamInfo(2, 0.0, 100.0, 0.25, "Secondary");
        // One value for each description made above, starting at the same default (0.0, and 0.25
        // for the secondary ones). The counts have to stay equal, since readers go by index.
        outputValues.values.assign(size_t(options.outputParams), 0.0);
        secondaryValues.values.assign(size_t(options.secondaryOutputParams), 0.25);
        if (options.inputString)
            inputStringInfos.Add(CStringInfo("Text", "", "initial"));
        if (options.inputCurve)
            inputCurveInfos.Add(CCurveInfo("Curve", ""));
        if (options.inputCustomProperty)
            inputCustomPropertyInfos.Add(CCustomPropertyInfo("Custom", ""));
        // The string needs a description, a dirty flag and a text, all at index 0. Without this
        // option the flag and text lists stay empty.
        if (options.outputString)
        {
            outputStringInfos.Add(CStringInfo("Status", "", ""));
            outputStringFlags.Resize(1);
            outputStringText.values.assign(1, "idle");
        }
        paramValues.assign(size_t(options.inputParams), options.paramDefault);
        lastRamps.assign(size_t(options.inputParams), 0.0);
    }
    CFakeDSPCore(const CFakeDSPCore& source) : CBaseCoreDSPFilter(source), options(source.options), processInfo(source.processInfo) {}

    IFilter* Clone() const override { return new CFakeDSPCore(*this); }
    const Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override
    {
        // One object serves all cores and outlives them, so the reference stays valid after a core
        // is deleted.
        static const Audio::DSP::CFilterProductInfo info(nullptr, "FakeCore");
        return info;
    }
    const Audio::DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }

    void Init(double rate, const Audio::DSP::CFilterInitConfig& config) override
    {
        ++initCount;
        lastInitConfig = config;
        lastInitRate = rate;
        CBaseCoreDSPFilter::Init(rate, config);
    }
    void Uninit() override { ++uninitCount; }

    void UpdateInputs(const Audio::DSP::IConstFilterProperties& properties) override
    {
        ++updateInputsCount;
        TakeParams(properties);
        // Starts at kind 1, so flags of kind 0 are not counted. `objectChanges` grows by the
        // number of dirty flags: two in one call add 2. The flags are only read here, not cleared.
        for (int kind = 1; kind < Audio::DSP::FilterObjectKindsCount; ++kind)
        {
            const auto& flags = properties.GetDirtyFlags(kind);
            for (int i = 0; i < flags.GetCount(); ++i)
                if (flags.GetAt(i)->IsDirty())
                    ++objectChanges;
        }
    }

    // The pointer leads to a member, so it is valid as long as the core and must not be deleted.
    // Null tells the caller that there is no state.
    Serialization::ISerializable* GetDSPState() override { return options.dspState ? &state : nullptr; }
    void SaveDSPState() override
    {
        ++saveStateCount;
        // `state` is only a snapshot: with `liveState` at 7, a save stores 7, and after a change
        // to 9 a restore brings back 7. Reading `state` without a save first shows the older
        // value.
        state.value = liveState;
    }
    void RestoreDSPState() override
    {
        ++restoreStateCount;
        liveState = state.value;
    }

    // Only counts the call. A test that wants other output values writes them into
    // `outputValues.values` itself.
    void UpdateOutputParams() override { ++updateOutputParamsCount; }
    void UpdateOutputObjects() override
    {
        ++updateOutputObjectsCount;
        // Reading and clearing in one atomic step reports a change once; two texts set before an
        // update give one dirty flag.
        if (options.outputString && outputStringChangePending.exchange(false))
            outputStringFlags[0].SetDirty();
    }
    const Audio::DSP::OutputParamValues& GetOutputParamValues() const override { return outputValues; }
    const Audio::DSP::OutputParamValues& GetSecondaryOutputParamValues() const override { return secondaryValues; }
    const Audio::DSP::OutputStringValues& GetOutputStringValues() const override { return outputStringText; }
    Audio::DSP::DirtyFlags& GetOutputStringDirtyFlags() const override { return outputStringFlags; }

    // Changes the output text; the next output-object update reports it.
    void SetOutputText(const char* text)
    {
        // Needs the `outputString` option, since otherwise there is no element 0. Only the pointer
        // is kept, so the text must live until it is replaced or no longer read. It is stored
        // before the pending flag is raised, so an update that sees the flag also finds the new
        // text.
        outputStringText.values[0] = text;
        outputStringChangePending = true;
    }

    // After construction only `outputString` and `dspState` are still looked at; changing another
    // option then has no effect on this core.
    Options options;
    Audio::DSP::CProcessInfo processInfo;
    // Set directly by the test; no parameter changes it.
    float gain = 1.0f;
    int initCount = 0;
    int uninitCount = 0;
    int updateInputsCount = 0;
    int objectChanges = 0;
    int processCount = 0;
    int saveStateCount = 0;
    int restoreStateCount = 0;
    int updateOutputParamsCount = 0;
    int updateOutputObjectsCount = 0;
    double lastInitRate = 0.0;
    Audio::DSP::CFilterInitConfig lastInitConfig;
    // Core parameter values as of the end of the last block or update.
    std::vector<double> paramValues;
    // Per-sample increments of the last block's order-1 ramps (0 without ramps).
    std::vector<double> lastRamps;
    std::int32_t liveState = 0;
    CFakeDSPState state;

    template <class T>
    struct CValues : Containers::IConstValueVector<T>
    {
        // The count is that of the vector, and GetValue does not check its index.
        int GetCount() const override { return int(values.size()); }
        T GetValue(int index) const override { return values[size_t(index)]; }
        std::vector<T> values;
    };
    CValues<double> outputValues;
    CValues<double> secondaryValues;
    CValues<const char*> outputStringText;
    // Mutable because the const getter hands out a reference through which flags can be changed.
    mutable Audio::DSP::TDynamicCollection<Core::CDirty, Core::IDirty> outputStringFlags;
    std::atomic<bool> outputStringChangePending{false};

protected:
    void ProcessBlock(const Audio::DSP::CFilterProcessContext& context) override
    {
        ++processCount;
        // Clearing first makes a block without ramps leave zeros instead of the increments of the
        // block before.
        std::fill(lastRamps.begin(), lastRamps.end(), 0.0);
        if (const auto* variations = context.variations)
        {
            const auto& ramps = variations->GetRamps(Audio::DSP::FilterObjectParams);
            if (ramps.GetCount() > 0)
                for (int i = 0; i < ramps.GetAt(0)->GetCount() && i < int(lastRamps.size()); ++i)
                    lastRamps[size_t(i)] = ramps.GetAt(0)->GetValue(i);
            // Taken before the check for missing buffers, so a call that carries only parameter
            // changes still updates `paramValues`.
            if (const auto* end = variations->GetEndProperties())
                TakeParams(*end);
        }
        if (!context.inputs || !context.outputs)
            return;
        // With 2 inputs and 1 output only the first channel is processed; outputs beyond the
        // inputs are not written.
        const int channels = std::min(context.inputs->GetCount(), context.outputs->GetCount());
        for (int c = 0; c < channels; ++c)
        {
            auto* input = context.inputs->GetAt(c);
            auto* output = context.outputs->GetAt(c);
            // A stride of 0 is a constant stream: one value stands for every sample.
            const int inStride = input->GetStride();
            const int outStride = output->GetStride();
            const float* x = input->GetSamples();
            float* y = output->GetSamplesForWrite();
            // A constant output has a single place to write to, so one sample is enough, and none
            // for an empty block. With input stride 0, output stride 1 and 4 samples, x[0] * gain
            // goes to y[0] to y[3].
            const int count = outStride == 0 ? std::min(context.samplesCount, 1) : context.samplesCount;
            for (int k = 0; k < count; ++k)
                y[k * outStride] = x[k * inStride] * gain;
        }
    }

private:
    void TakeParams(const Audio::DSP::IConstFilterProperties& properties)
    {
        const auto& values = properties.GetParamValues();
        // Stops at the shorter list; parameters without a new value keep their last one.
        for (int i = 0; i < values.GetCount() && i < int(paramValues.size()); ++i)
            paramValues[size_t(i)] = values.GetValue(i);
    }

    // Static because it runs in the initializer list, while the core is still being built.
    static Audio::DSP::CProcessInfo MakeProcessInfo(const Options& options)
    {
        if (options.alternativeConfigurations.empty())
            return Audio::DSP::CProcessInfo(options.inputChannels, options.outputChannels);
        std::vector<Audio::DSP::CIOConfiguration> configurations;
        // The main configuration goes first to get number 0. With 2 in and 2 out and the
        // alternative {1, 2}, configuration 1 has one input and two outputs.
        configurations.emplace_back(options.inputChannels, options.outputChannels);
        for (const auto& [inputs, outputs] : options.alternativeConfigurations)
            configurations.emplace_back(inputs, outputs);
        return Audio::DSP::CProcessInfo(int(configurations.size()), configurations.data(), 0);
    }
};

} // namespace Velmo::Tests
