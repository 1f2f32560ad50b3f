#pragma once

// The state of a VST 3 plug-in kept while no plug-in holds it ("version", "bypassed",
// "chunk", "controllerChunk"), written back exactly as it was read. Copyable.

#include "Velmo/Audio/PluginHost/PluginStateData.h"

namespace Velmo::Audio::VST3Host
{

class CVST3StateData : public PluginHost::CPluginStateData
{
public:
    // Copies the four keys (a missing one is removed unless the read is partial); true for a
    // partial read, else when "version", "bypassed" and "chunk" were present.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    CPluginStateData* CloneState() const override { return new CVST3StateData(*this); }
};

} // namespace Velmo::Audio::VST3Host
