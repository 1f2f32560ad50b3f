#pragma once

// The common part of the parameterless utility effects of a fixed channel layout (mute,
// phase flip, bypass filter): the process info they are built with.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CUtilityFilter : public CBaseCoreDSPFilter
{
public:
    CUtilityFilter(const CUtilityFilter& source) = default;
    CUtilityFilter& operator=(const CUtilityFilter&) = delete;
    ~CUtilityFilter() override = default;

    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

protected:
    explicit CUtilityFilter(const CProcessInfo& processInfo) : processInfo(processInfo) {}

private:
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
