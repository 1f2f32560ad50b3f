/*
 * Builds the channel and bus lists of a layout, from counts with optional descriptor arrays or
 * from another layout read through its interface. The constructors that take counts fill channels
 * first, then any listed buses, and call AddDefaultBuses last, since it looks at which lists are
 * still empty.
 */
#include "Velmo/Audio/DSP/IOConfiguration.h"

namespace Velmo::Audio::DSP
{

namespace
{

// A non-null `infos` must hold at least `count` entries. The loop runs to the collection's own
// count, which Resize has settled, and not to `count`, which may be negative.
template <class Collection, class Info>
void FillChannels(Collection& channels, int count, const Info* infos)
{
    channels.Resize(count);
    if (infos)
        for (int i = 0; i < channels.GetCount(); ++i)
            channels[i] = infos[i];
}

// The first channels in `source` are overwritten by running sums, so callers need not fill them
// in. Buses of 2, 1 and 2 channels start at 0, 2 and 3. The sums aren't compared with the number
// of channels in the layout.
void FillBuses(CIOConfiguration::BusInfos& buses, int count, const CBusInfo* source)
{
    buses.Resize(count);
    int firstChannel = 0;
    for (int i = 0; i < buses.GetCount(); ++i)
    {
        if (source)
            buses[i] = source[i];
        buses[i].firstChannel = firstChannel;
        firstChannel += buses[i].channelsCount;
    }
}

} // namespace

CIOConfiguration::CIOConfiguration(int inputsCount, int outputsCount, const char* name, const CInputInfo* inputInfos,
                                   const COutputInfo* outputInfos)
    : CObjectInfo(name)
{
    FillChannels(inputs, inputsCount, inputInfos);
    FillChannels(outputs, outputsCount, outputInfos);
    AddDefaultBuses();
}

CIOConfiguration::CIOConfiguration(int inputsCount, int outputsCount, const char* name, const CInputInfo* inputInfos,
                                   const COutputInfo* outputInfos, int inputBusesCount, int outputBusesCount,
                                   const CBusInfo* inputBusInfos, const CBusInfo* outputBusInfos)
    : CObjectInfo(name)
{
    FillChannels(inputs, inputsCount, inputInfos);
    FillChannels(outputs, outputsCount, outputInfos);
    FillBuses(inputBuses, inputBusesCount, inputBusInfos);
    FillBuses(outputBuses, outputBusesCount, outputBusInfos);
    AddDefaultBuses();
}

// Takes the source's bus lists as they are and adds no default bus. GetAt must return a descriptor
// for each index below the count, as its result is dereferenced unchecked.
CIOConfiguration::CIOConfiguration(const IIOConfiguration& source) : CObjectInfo(source)
{
    const auto& sourceInputs = source.GetInputs();
    inputs.Resize(sourceInputs.GetCount());
    for (int i = 0; i < inputs.GetCount(); ++i)
        inputs[i] = CInputInfo(*sourceInputs.GetAt(i));
    const auto& sourceOutputs = source.GetOutputs();
    outputs.Resize(sourceOutputs.GetCount());
    for (int i = 0; i < outputs.GetCount(); ++i)
        outputs[i] = COutputInfo(*sourceOutputs.GetAt(i));
    const auto& sourceInputBuses = source.GetInputBuses();
    inputBuses.Resize(sourceInputBuses.GetCount());
    for (int i = 0; i < inputBuses.GetCount(); ++i)
        inputBuses[i] = CBusInfo(*sourceInputBuses.GetAt(i));
    const auto& sourceOutputBuses = source.GetOutputBuses();
    outputBuses.Resize(sourceOutputBuses.GetCount());
    for (int i = 0; i < outputBuses.GetCount(); ++i)
        outputBuses[i] = CBusInfo(*sourceOutputBuses.GetAt(i));
}

// A direction without channels keeps an empty bus list.
void CIOConfiguration::AddDefaultBuses()
{
    if (inputBuses.GetCount() == 0 && inputs.GetCount() > 0)
        inputBuses.Add(CBusInfo(inputs.GetCount(), "Input", 0));
    if (outputBuses.GetCount() == 0 && outputs.GetCount() > 0)
        outputBuses.Add(CBusInfo(outputs.GetCount(), "Output", 0));
}

} // namespace Velmo::Audio::DSP
