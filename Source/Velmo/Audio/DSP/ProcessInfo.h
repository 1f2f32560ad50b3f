#pragma once

// A filter's process info: the main I/O configuration plus a list of alternative
// configurations and a default alternative index. IFilter::Init picks an alternative by
// index; composite filters ask which alternative fits the channels they can offer. Built once
// per filter class and only read afterwards.

#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"

namespace Velmo::Audio::DSP
{

class IProcessInfo : public virtual IIOConfiguration
{
public:
    virtual const Containers::IConstVector<IIOConfiguration>& GetIOConfigurations() const = 0;
    // -1 when there is none.
    virtual int GetDefaultIOConfigurationIndex() const = 0;
};

// Copyable value type; the main configuration is this object's own CIOConfiguration part.
class CProcessInfo : public CIOConfiguration, public virtual IProcessInfo
{
public:
    using Configurations = TDynamicCollection<CIOConfiguration, IIOConfiguration>;

    // Unnamed main configuration without channels, no alternatives.
    CProcessInfo();
    // Main configuration "Main" with those counts, no alternatives.
    CProcessInfo(int inputsCount, int outputsCount, const CInputInfo* inputInfos = nullptr,
                 const COutputInfo* outputInfos = nullptr);
    // Main configuration "Main" widened to the largest of the copied alternatives.
    CProcessInfo(int alternativesCount, const CIOConfiguration* alternatives, int defaultIndex);
    CProcessInfo(const CProcessInfo& source) = default;
    explicit CProcessInfo(const IProcessInfo& source);
    CProcessInfo& operator=(const CProcessInfo& source) = default;

    const Containers::IConstVector<IIOConfiguration>& GetIOConfigurations() const override { return alternatives; }
    int GetDefaultIOConfigurationIndex() const override { return defaultIndex; }

    Configurations alternatives;
    int defaultIndex = -1;

private:
    void WidenMainConfiguration();
};

// Main n x n; alternatives 1x1, 2x2, ..., n x n (alternative k - 1 is k x k).
CProcessInfo MakeSymmetricProcessInfo(int n);
// Main n x 0; alternatives 1x0, ..., n x 0.
CProcessInfo MakeInputOnlyProcessInfo(int n);

// Alternative `index` when it exists, else the main configuration.
const IIOConfiguration& GetIOConfiguration(const IProcessInfo& info, int index);
// Index of the alternative that best carries the requested channels and buses (exact match
// first, else the smallest surplus of channels), or -1. Negative channel requests mean the
// main configuration's counts; bus requests of 0 are not compared.
int FindIOConfiguration(const IProcessInfo& info, int inputs, int outputs, int inputBuses, int outputBuses);
// Picks the alternative for config's channel counts, clamps the counts to it and stores its
// index (-1 and the main configuration when nothing fits).
void ResolveIOConfiguration(const IProcessInfo& info, CFilterInitConfig& config);

} // namespace Velmo::Audio::DSP
