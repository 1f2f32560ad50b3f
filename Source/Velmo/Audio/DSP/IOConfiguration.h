#pragma once

// One channel layout of a filter: input and output channels, each with a name, grouped into
// input and output buses. Built once (usually per filter class) and only read afterwards, so
// any thread may read it.
//
// Bus invariant: first channels of one direction are the running sums of the preceding
// buses' channel counts; a direction with channels but no bus list gets one bus ("Input" or
// "Output") covering all of its channels.

#include "Velmo/Audio/DSP/BusInfo.h"
#include "Velmo/Audio/DSP/ChannelInfo.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Containers/ConstVector.h"
#include "Velmo/DataModel/ObjectInfo.h"

namespace Velmo::Audio::DSP
{

class IIOConfiguration : public virtual DataModel::IConstObjectInfo
{
public:
    virtual const Containers::IConstVector<IInputInfo>& GetInputs() const = 0;
    virtual const Containers::IConstVector<IOutputInfo>& GetOutputs() const = 0;
    virtual const Containers::IConstVector<IBusInfo>& GetInputBuses() const = 0;
    virtual const Containers::IConstVector<IBusInfo>& GetOutputBuses() const = 0;
};

// Copyable value type; copying copies every descriptor.
class CIOConfiguration : public DataModel::CObjectInfo, public virtual IIOConfiguration
{
public:
    using InputInfos = TDynamicCollection<CInputInfo, IInputInfo>;
    using OutputInfos = TDynamicCollection<COutputInfo, IOutputInfo>;
    using BusInfos = TDynamicCollection<CBusInfo, IBusInfo>;

    // Channel infos unnamed, or copied from the arrays (which then hold the counts); the
    // single "Input" and "Output" buses. Negative counts are taken as 0.
    explicit CIOConfiguration(int inputsCount = 0, int outputsCount = 0, const char* name = nullptr,
                              const CInputInfo* inputInfos = nullptr, const COutputInfo* outputInfos = nullptr);
    // Bus lists of the given counts copied from the arrays (default buses when an array is
    // null), first channels recomputed as running sums; a direction left without a bus but
    // with channels gets its single bus.
    CIOConfiguration(int inputsCount, int outputsCount, const char* name, const CInputInfo* inputInfos,
                     const COutputInfo* outputInfos, int inputBusesCount, int outputBusesCount,
                     const CBusInfo* inputBuses, const CBusInfo* outputBuses);
    CIOConfiguration(const CIOConfiguration& source) = default;
    explicit CIOConfiguration(const IIOConfiguration& source);
    CIOConfiguration& operator=(const CIOConfiguration& source) = default;

    const Containers::IConstVector<IInputInfo>& GetInputs() const override { return inputs; }
    const Containers::IConstVector<IOutputInfo>& GetOutputs() const override { return outputs; }
    const Containers::IConstVector<IBusInfo>& GetInputBuses() const override { return inputBuses; }
    const Containers::IConstVector<IBusInfo>& GetOutputBuses() const override { return outputBuses; }

    InputInfos inputs;
    OutputInfos outputs;
    BusInfos inputBuses;
    BusInfos outputBuses;

protected:
    void AddDefaultBuses();
};

} // namespace Velmo::Audio::DSP
