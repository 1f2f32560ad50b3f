#pragma once

// The state of a VST 2 plug-in kept while no plug-in holds it: the keys of the plug-in
// state exactly as they were read or as the last plug-in wrote them. Copyable.

#include "Velmo/Audio/PluginHost/PluginStateData.h"

namespace Velmo::Audio::VSTHost
{

class CVSTStateData : public PluginHost::CPluginStateData
{
public:
    // Most parameter values read from one state.
    static constexpr int MaxParams = 65536;

    // Copies the state keys from the stream; true when the required ones were present (or
    // the stream is partial).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    CPluginStateData* CloneState() const override { return new CVSTStateData(*this); }
};

} // namespace Velmo::Audio::VSTHost
