#pragma once

// What the Network Send filter of a bus reads from the Network Receive filter of the same bus
// for its clock offset. Audio thread; never blocks.

namespace Velmo::Audio::DSP::Filters
{

class INetworkServerLatency
{
public:
    // Whether "Receive" is on.
    virtual bool IsReceiving() const = 0;
    // Samples from arrival to playback of received audio.
    virtual double GetReceiveLatency() const = 0;
    // The remote sender's extra delay, in samples.
    virtual double GetRemoteExtraDelay() const = 0;
    virtual bool IsRemoteSynced() const = 0;
    virtual ~INetworkServerLatency() = default;
};

} // namespace Velmo::Audio::DSP::Filters
