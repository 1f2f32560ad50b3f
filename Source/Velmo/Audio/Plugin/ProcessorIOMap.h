#pragma once

#include <vector>

#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"

namespace Velmo::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velmo::Audio::DSP
{

// Channel routing of one hosted plug-in: how many of its inputs and outputs are driven
// (-1 = automatic, by position), which host channel feeds each hosted input and which host
// channel receives each hosted output. Setters run outside processing and may allocate;
// Process does not. Copyable value.
class CProcessorIOMap
{
public:
    static constexpr char InterfaceId[] = "{9CBE95AB-0FFA-4D53-BDC3-E36467C9CCC0}";
    static constexpr char InterfaceName[] = "Audio::DSP::CProcessorIOMap";

    CProcessorIOMap() = default;
    bool operator==(const CProcessorIOMap& other) const;

    int GetInputsCount() const { return inputsCount; }
    int GetOutputsCount() const { return outputsCount; }
    // Leaving automatic mode routes hosted channel i to host channel i.
    void SetInputsCount(int n);
    void SetOutputsCount(int n);
    // Host channel of hosted input / output i; -1 for none or beyond the map.
    int GetInputChannel(int i) const;
    int GetOutputChannel(int i) const;
    void SetInputChannel(int i, int channel);
    void SetOutputChannel(int i, int channel);
    // The hosted output that feeds host output h (the highest-numbered one); -1 for none.
    int GetOutputSource(int h) const;
    bool GetMuteUnusedChannels() const { return muteUnusedChannels; }
    void SetMuteUnusedChannels(bool mute) { muteUnusedChannels = mute; }
    // False only when both counts are automatic.
    bool HasMapping() const { return inputsCount != -1 || outputsCount != -1; }

    // Runs one block of `processor` through the map. `scratch` (the caller's, one stream per
    // channel) receives hosted outputs that would otherwise overwrite a host input still read
    // by another hosted input. Limits of -1 impose nothing.
    void Process(Plugin::IAudioProcessor& processor, const CFilterProcessContext& context,
                 Containers::IVector<IAudioStream>* scratch, int maxInputs, int maxOutputs);

private:
    // The stream vector handed to the processor: pointers into the block's own streams.
    class CStreamMapper : public virtual Containers::IVector<IAudioStream>
    {
    public:
        CStreamMapper() = default;
        CStreamMapper(const CStreamMapper& other) : streams(other.streams) {}
        CStreamMapper& operator=(const CStreamMapper& other)
        {
            streams = other.streams;
            return *this;
        }
        int GetCount() const override { return static_cast<int>(streams.size()); }
        const IAudioStream* GetAt(int index) const override { return streams[index]; }
        IAudioStream* GetAt(int index) override { return streams[index]; }

        std::vector<IAudioStream*> streams;
    };

    static void RebuildReverse(const std::vector<int>& map, int count, std::vector<int>& reverse);

    int inputsCount = -1;
    int outputsCount = -1;
    std::vector<int> inputsMap;
    std::vector<int> outputsMap;
    bool muteUnusedChannels = false;

    CStreamMapper inputMapper;
    CStreamMapper outputMapper;
    std::vector<CEmptyStream> dummyOutputs;
    std::vector<int> reverseInputMap;
    std::vector<int> reverseOutputMap;
};

} // namespace Velmo::Audio::DSP
