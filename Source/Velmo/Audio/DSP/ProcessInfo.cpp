/*
 * Builds a main I/O configuration with a list of alternatives, then searches that list for the one
 * that suits a channel and bus request. The search caps requests at the main configuration's
 * counts, so a main configuration built from an array is first widened to cover its alternatives.
 * An index passes between the steps: the search returns it, the lookup turns it into a
 * configuration, and the resolver chains both and stores the result in a filter's init config. An
 * index of -1 leads to the main configuration throughout.
 */
#include "Velmo/Audio/DSP/ProcessInfo.h"

#include <algorithm>
#include <cstdlib>

namespace Velmo::Audio::DSP
{

namespace
{

const char MainName[] = "Main";

int InputsOf(const IIOConfiguration& configuration) { return configuration.GetInputs().GetCount(); }
int OutputsOf(const IIOConfiguration& configuration) { return configuration.GetOutputs().GetCount(); }

// A direction with channels but no bus list still counts as one bus.
int EffectiveBuses(int busesCount, int channelsCount) { return busesCount == 0 && channelsCount > 0 ? 1 : busesCount; }

void CopyBuses(CIOConfiguration::BusInfos& destination, const Containers::IConstVector<IBusInfo>& source)
{
    destination.Resize(source.GetCount());
    for (int i = 0; i < destination.GetCount(); ++i)
        destination[i] = CBusInfo(*source.GetAt(i));
}

} // namespace

CProcessInfo::CProcessInfo() : CIOConfiguration() {}

CProcessInfo::CProcessInfo(int inputsCount, int outputsCount, const CInputInfo* inputInfos,
                           const COutputInfo* outputInfos)
    : CIOConfiguration(inputsCount, outputsCount, MainName, inputInfos, outputInfos)
{
}

// Copies the alternatives first, because widening reads the copied list. A null array adds none,
// which leaves a main configuration without channels.
CProcessInfo::CProcessInfo(int alternativesCount, const CIOConfiguration* alternativeArray, int defaultIndex)
    : CIOConfiguration(0, 0, MainName), defaultIndex(defaultIndex)
{
    if (alternativeArray)
        for (int i = 0; i < alternativesCount; ++i)
            alternatives.Add(alternativeArray[i]);
    WidenMainConfiguration();
}

CProcessInfo::CProcessInfo(const IProcessInfo& source)
    : CIOConfiguration(static_cast<const IIOConfiguration&>(source)),
      defaultIndex(source.GetDefaultIOConfigurationIndex())
{
    const auto& sourceAlternatives = source.GetIOConfigurations();
    for (int i = 0; i < sourceAlternatives.GetCount(); ++i)
        alternatives.Add(CIOConfiguration(*sourceAlternatives.GetAt(i)));
}

// Inputs and outputs are widened separately, so the main configuration may equal no single
// alternative: 1x2 and 2x1 together give 2x2.
void CProcessInfo::WidenMainConfiguration()
{
    int maxInputs = 0;
    int maxOutputs = 0;
    for (const CIOConfiguration& alternative : alternatives.items)
    {
        maxInputs = std::max(maxInputs, alternative.inputs.GetCount());
        maxOutputs = std::max(maxOutputs, alternative.outputs.GetCount());
    }
    // Resizing comes before the early return, so an empty list also sets both channel counts to 0.
    inputs.Resize(maxInputs);
    outputs.Resize(maxOutputs);
    if (alternatives.GetCount() == 0)
        return;

    // The richest bus layout wins: more buses, then more channels; the first one wins ties.
    const CIOConfiguration* bestInput = &alternatives[0];
    const CIOConfiguration* bestOutput = &alternatives[0];
    for (const CIOConfiguration& alternative : alternatives.items)
    {
        const int buses = alternative.inputBuses.GetCount();
        const int bestBuses = bestInput->inputBuses.GetCount();
        // Bus count outranks channel count: two buses with 3 channels beat one bus with 8. The
        // input and output layouts may come from different alternatives.
        if (buses > bestBuses || (buses == bestBuses && alternative.inputs.GetCount() > bestInput->inputs.GetCount()))
            bestInput = &alternative;
        const int outBuses = alternative.outputBuses.GetCount();
        const int bestOutBuses = bestOutput->outputBuses.GetCount();
        if (outBuses > bestOutBuses ||
            (outBuses == bestOutBuses && alternative.outputs.GetCount() > bestOutput->outputs.GetCount()))
            bestOutput = &alternative;
    }
    CopyBuses(inputBuses, bestInput->inputBuses);
    CopyBuses(outputBuses, bestOutput->outputBuses);
}

CProcessInfo MakeSymmetricProcessInfo(int n)
{
    CProcessInfo info(n, n);
    for (int k = 1; k <= n; ++k)
        info.alternatives.Add(CIOConfiguration(k, k));
    return info;
}

CProcessInfo MakeInputOnlyProcessInfo(int n)
{
    CProcessInfo info(n, 0);
    for (int k = 1; k <= n; ++k)
        info.alternatives.Add(CIOConfiguration(k, 0));
    return info;
}

// The result refers into `info`, or is `info` itself, so it must not outlive it.
const IIOConfiguration& GetIOConfiguration(const IProcessInfo& info, int index)
{
    const auto& alternatives = info.GetIOConfigurations();
    if (index >= 0 && index < alternatives.GetCount())
        return *alternatives.GetAt(index);
    return info;
}

int FindIOConfiguration(const IProcessInfo& info, int inputs, int outputs, int inputBuses, int outputBuses)
{
    const int mainInputs = InputsOf(info);
    const int mainOutputs = OutputsOf(info);
    // A request above the main count is cut down to it, so asking for 8 inputs where the main
    // configuration has 2 searches for 2.
    const int e = inputs < 0 ? mainInputs : std::min(inputs, mainInputs);
    const int g = outputs < 0 ? mainOutputs : std::min(outputs, mainOutputs);

    // The first candidate must beat a distance no alternative can reach.
    int bestInputDistance = mainInputs + e;
    int bestOutputDistance = mainOutputs + g;
    int bestInputBuses = EffectiveBuses(info.GetInputBuses().GetCount(), mainInputs) + inputBuses;
    int bestOutputBuses = EffectiveBuses(info.GetOutputBuses().GetCount(), mainOutputs) + outputBuses;
    int result = -1;

    const auto& alternatives = info.GetIOConfigurations();
    for (int k = 0; k < alternatives.GetCount(); ++k)
    {
        const IIOConfiguration& alternative = *alternatives.GetAt(k);
        const int j = InputsOf(alternative);
        const int l = OutputsOf(alternative);
        const int n = EffectiveBuses(alternative.GetInputBuses().GetCount(), j);
        const int q = EffectiveBuses(alternative.GetOutputBuses().GetCount(), l);
        // A negative difference means fewer buses than requested, a positive one more. An
        // unrequested direction stays at 0 and cannot influence the choice.
        const int s = inputBuses != 0 ? n - inputBuses : 0;
        const int r = outputBuses != 0 ? q - outputBuses : 0;

        if (j == e && l == g && s == 0 && r == 0)
            return k;
        // An alternative short of channels in either direction is never taken, so the distances
        // below are not negative.
        if (j < e || l < g)
            continue;

        const int distance = (j - e) + (l - g);
        const int bestDistance = bestInputDistance + bestOutputDistance;
        // Fewer surplus channels win first. With equal surplus the closer bus counts win, but an
        // alternative short of buses cannot replace one that has enough: for 2 requested input
        // buses, one with 1 bus does not displace one with 3.
        const bool better =
            distance < bestDistance ||
            (distance == bestDistance && (s >= 0 || bestInputBuses < 0) && (r >= 0 || bestOutputBuses < 0) &&
             std::abs(r) + std::abs(s) < std::abs(bestOutputBuses) + std::abs(bestInputBuses));
        if (better)
        {
            bestInputDistance = j - e;
            bestOutputDistance = l - g;
            bestInputBuses = s;
            bestOutputBuses = r;
            result = k;
        }
    }
    return result;
}

void ResolveIOConfiguration(const IProcessInfo& info, CFilterInitConfig& config)
{
    // With alternatives 1x1 to 4x4, a request for 1 input and 2 outputs skips 1x1, takes 2x2 at
    // index 1 with a surplus of 1, and keeps the requested counts 1 and 2. The index is searched
    // before the counts are overwritten, since the search needs the original request.
    const int index = FindIOConfiguration(info, config.inputsCount, config.outputsCount, 0, 0);
    const IIOConfiguration& chosen = GetIOConfiguration(info, index);
    config.inputsCount = std::min(InputsOf(chosen), config.inputsCount);
    config.outputsCount = std::min(OutputsOf(chosen), config.outputsCount);
    config.ioConfigurationIndex = index;
}

} // namespace Velmo::Audio::DSP
