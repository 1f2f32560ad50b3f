#pragma once

#include "Velmo/DataModel/ObjectInfo.h"

namespace Velmo::Audio::DSP
{

// A bus: a run of consecutive channels of one direction of an I/O configuration.
class IBusInfo : public virtual DataModel::IConstObjectInfo
{
public:
    // Index of the bus's first channel among the configuration's channels of its direction.
    virtual int GetFirstChannel() const = 0;
    virtual int GetChannelsCount() const = 0;
};

// Copyable value type.
class CBusInfo : public DataModel::CObjectInfo, public virtual IBusInfo
{
public:
    explicit CBusInfo(int channelsCount = 0, const char* name = nullptr, int firstChannel = 0)
        : CObjectInfo(name), firstChannel(firstChannel), channelsCount(channelsCount)
    {
    }
    explicit CBusInfo(const IBusInfo& source)
        : CObjectInfo(source), firstChannel(source.GetFirstChannel()), channelsCount(source.GetChannelsCount())
    {
    }
    CBusInfo(const CBusInfo& source) = default;
    CBusInfo& operator=(const CBusInfo& source) = default;
    // Name and both numbers.
    CBusInfo& operator=(const IBusInfo& source)
    {
        SetName(source.GetName());
        firstChannel = source.GetFirstChannel();
        channelsCount = source.GetChannelsCount();
        return *this;
    }

    int GetFirstChannel() const override { return firstChannel; }
    int GetChannelsCount() const override { return channelsCount; }

    int firstChannel = 0;
    int channelsCount = 0;
};

} // namespace Velmo::Audio::DSP
