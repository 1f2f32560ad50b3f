/*
 * Connects the channels of a block to those of a processor that may number them differently. Each
 * map gives, for a processor channel, the host channel it uses or -1, and a reverse map, rebuilt
 * on every edit, answers the opposite question. A negative count means automatic: the first
 * channels go straight through. Process picks a stream for every processor channel, runs the
 * processor once, then fills each host output from its source, from the host input, or with
 * silence.
 */
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"

#include <algorithm>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"

namespace Velmo::Audio::DSP
{

namespace
{
// The first `count` streams of another vector.
class CPrefixView : public virtual Containers::IVector<IAudioStream>
{
public:
    // Neither owns the source nor checks an index, so the source must outlive the view and hold at
    // least `count` streams.
    CPrefixView(Containers::IVector<IAudioStream>& source, int count) : source(source), count(count) {}
    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override
    {
        // The member is a non-const reference, so without the cast the non-const GetAt would be
        // chosen.
        return static_cast<const Containers::IVector<IAudioStream>&>(source).GetAt(index);
    }
    IAudioStream* GetAt(int index) override { return source.GetAt(index); }

private:
    Containers::IVector<IAudioStream>& source;
    int count;
};

// Gives the channel count for automatic mode, where a negative limit means no limit. The result
// exceeds neither the processor nor the block: limit 6, processor 2 and 4 streams give 2.
int Effective(int limit, int processorCount, const Containers::IVector<IAudioStream>* streams)
{
    int n = limit >= 0 ? limit : processorCount;
    if (streams)
        n = std::min(n, streams->GetCount());
    return std::max(std::min(n, processorCount), 0);
}
} // namespace

// Compares the settings only; reverse maps follow from the maps, and the stream lists are working
// space for a block.
bool CProcessorIOMap::operator==(const CProcessorIOMap& other) const
{
    return inputsCount == other.inputsCount && outputsCount == other.outputsCount && inputsMap == other.inputsMap &&
           outputsMap == other.outputsMap && muteUnusedChannels == other.muteUnusedChannels;
}

// Keeps the length of `reverse` and skips entries that fall outside it. When two processor
// channels use one host channel the later wins: map {1, 1} gives reverse[1] = 1.
void CProcessorIOMap::RebuildReverse(const std::vector<int>& map, int count, std::vector<int>& reverse)
{
    std::fill(reverse.begin(), reverse.end(), -1);
    for (int i = 0; i < count && i < static_cast<int>(map.size()); ++i)
        if (map[i] >= 0 && map[i] < static_cast<int>(reverse.size()))
            reverse[map[i]] = i;
}

// Leaving automatic mode starts from a one-to-one map, while a later growth adds unconnected
// channels: -1 to 2 gives {0, 1}, then 3 gives {0, 1, -1}.
void CProcessorIOMap::SetInputsCount(int n)
{
    if (n == inputsCount)
        return;
    const bool wasAutomatic = inputsCount < 0;
    inputsCount = n;
    const size_t length = static_cast<size_t>(std::max(n, 0));
    inputsMap.resize(length, -1);
    inputMapper.streams.resize(length, nullptr);
    if (wasAutomatic)
    {
        reverseInputMap.resize(length);
        for (size_t i = 0; i < length; ++i)
            inputsMap[i] = reverseInputMap[i] = static_cast<int>(i);
    }
    else
        RebuildReverse(inputsMap, inputsCount, reverseInputMap);
}

void CProcessorIOMap::SetOutputsCount(int n)
{
    if (n == outputsCount)
        return;
    const bool wasAutomatic = outputsCount < 0;
    outputsCount = n;
    const size_t length = static_cast<size_t>(std::max(n, 0));
    outputsMap.resize(length, -1);
    outputMapper.streams.resize(length, nullptr);
    // One stream for each processor output, so that unconnected outputs do not write over one
    // another.
    dummyOutputs.resize(length);
    if (wasAutomatic)
    {
        reverseOutputMap.resize(length);
        for (size_t i = 0; i < length; ++i)
            outputsMap[i] = reverseOutputMap[i] = static_cast<int>(i);
    }
    else
        RebuildReverse(outputsMap, outputsCount, reverseOutputMap);
}

int CProcessorIOMap::GetInputChannel(int i) const
{
    return inputsCount < 0 || i < 0 || i >= static_cast<int>(inputsMap.size()) ? -1 : inputsMap[i];
}

int CProcessorIOMap::GetOutputChannel(int i) const
{
    return outputsCount < 0 || i < 0 || i >= static_cast<int>(outputsMap.size()) ? -1 : outputsMap[i];
}

void CProcessorIOMap::SetInputChannel(int i, int channel)
{
    if (i < 0 || i >= static_cast<int>(inputsMap.size()))
        return;
    inputsMap[i] = channel;
    // The reverse map is indexed by host channel and must reach the new one: channel 5 needs 6
    // entries.
    if (channel >= 0 && static_cast<int>(reverseInputMap.size()) < channel + 1)
        reverseInputMap.resize(channel + 1);
    // Has to follow the resize, which adds zeros, and a zero would claim processor channel 0 as
    // the user of that host channel.
    RebuildReverse(inputsMap, inputsCount, reverseInputMap);
}

void CProcessorIOMap::SetOutputChannel(int i, int channel)
{
    if (i < 0 || i >= static_cast<int>(outputsMap.size()))
        return;
    outputsMap[i] = channel;
    if (channel >= 0 && static_cast<int>(reverseOutputMap.size()) < channel + 1)
        reverseOutputMap.resize(channel + 1);
    RebuildReverse(outputsMap, outputsCount, reverseOutputMap);
}

int CProcessorIOMap::GetOutputSource(int h) const
{
    return h < 0 || h >= static_cast<int>(reverseOutputMap.size()) ? -1 : reverseOutputMap[h];
}

void CProcessorIOMap::Process(Plugin::IAudioProcessor& processor, const CFilterProcessContext& context,
                              Containers::IVector<IAudioStream>* scratch, int maxInputs, int maxOutputs)
{
    const int n = context.samplesCount;
    // A single silent stream can serve all unconnected inputs, as they are only read.
    CEmptyStreams silence(1, n);
    // Set up anew for each block, so neither the flag nor the length of the last block carries
    // over.
    for (CEmptyStream& dummy : dummyOutputs)
    {
        dummy.SetSilent(true);
        dummy.length = n;
    }

    const IIOConfiguration& io = processor.GetCurrentIOConfiguration();
    const int processorInputs = io.GetInputs().GetCount();
    const int processorOutputs = io.GetOutputs().GetCount();
    const int nIn = Effective(maxInputs, processorInputs, context.inputs);
    const int nOut = Effective(maxOutputs, processorOutputs, context.outputs);
    const int hostInputs = context.inputs ? context.inputs->GetCount() : 0;
    const int hostOutputs = context.outputs ? context.outputs->GetCount() : 0;

    CFilterProcessContext copy = context;
    // A view needs some vector to refer to, so the mapper stands in when the block has no streams;
    // that view is then not used.
    CPrefixView inputView(context.inputs ? *context.inputs : inputMapper, nIn);
    CPrefixView outputView(context.outputs ? *context.outputs : outputMapper, nOut);

    if (context.inputs)
    {
        if (inputsCount < 0)
            copy.inputs = &inputView;
        else
        {
            for (int i = 0; i < inputsCount; ++i)
            {
                const int m = i < static_cast<int>(inputsMap.size()) ? inputsMap[i] : -1;
                inputMapper.streams[i] = m >= 0 && m < hostInputs ? context.inputs->GetAt(m) : silence.GetAt(0);
            }
            copy.inputs = &inputMapper;
        }
    }

    if (context.outputs)
    {
        if (outputsCount < 0)
            copy.outputs = &outputView;
        else
        {
            for (int i = 0; i < outputsCount; ++i)
            {
                const int m = i < static_cast<int>(outputsMap.size()) ? outputsMap[i] : -1;
                IAudioStream* target;
                // An unconnected output goes to its dummy. Otherwise host channel m may still be
                // the input of another processor channel, and writing there first could destroy
                // samples not yet read. With inputs {1, 0} and outputs {0, 1}, output 0 targets
                // host 0, which feeds input 1, so overlapping buffers send it to scratch stream 0.
                if (m < 0 || m >= hostOutputs)
                    target = &dummyOutputs[i];
                else if (!context.inputs || m >= hostInputs || m >= static_cast<int>(reverseInputMap.size()) ||
                         reverseInputMap[m] == -1 || reverseInputMap[m] == i)
                    target = context.outputs->GetAt(m);
                else if (StreamsOverlap(*context.inputs->GetAt(m), *context.outputs->GetAt(m)) && scratch &&
                         scratch->GetCount() > m)
                    target = scratch->GetAt(m);
                else
                    target = context.outputs->GetAt(m);
                outputMapper.streams[i] = target;
            }
            copy.outputs = &outputMapper;
        }
    }

    processor.Process(copy);

    if (!context.outputs)
        return;
    for (int h = 0; h < hostOutputs; ++h)
    {
        // In automatic mode the processor has already written into the host streams, and the
        // mapper's list is empty, so nothing is copied below. With a map, results held in scratch
        // reach their host output here.
        const int r = outputsCount < 0 ? h : GetOutputSource(h);
        const int limit = outputsCount < 0 ? nOut : outputsCount;
        IAudioStream& out = *context.outputs->GetAt(h);
        if (r < 0 || r >= limit)
        {
            // A host output with no source lets its own input through unless unused channels are
            // muted. With outputs {2} and 4 host outputs, this applies to channels 0, 1 and 3.
            if (context.inputs && h < hostInputs && !muteUnusedChannels)
                CopyStream(*context.inputs->GetAt(h), out, n);
            else
                out.SetSilent(true);
        }
        else if (r < outputMapper.GetCount())
            CopyStream(*outputMapper.streams[r], out, n);
    }
}

} // namespace Velmo::Audio::DSP
