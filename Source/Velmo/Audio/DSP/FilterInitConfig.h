#pragma once

namespace Velmo::Audio::DSP
{

// What IFilter::Init is given besides the sample rate. Plain copyable record.
struct CFilterInitConfig
{
    // After initialising, the filter receives every input at its descriptor's default, all
    // flagged as changed.
    bool applyDefaults = false;
    // Largest samplesCount a later Process may carry; negative when unknown.
    int maxBlockSize = -1;
    // Number of ramp (difference) orders the caller may send in variations.
    int rampOrders = 0;
    // Alternative I/O configuration to use; -1 for the main configuration.
    int ioConfigurationIndex = -1;
    // Channels the caller will provide; negative: as many as the configuration has.
    int inputsCount = -1;
    int outputsCount = -1;
    // Passed on unchanged; no filter reads it.
    bool reservedFlag = false;
};

} // namespace Velmo::Audio::DSP
