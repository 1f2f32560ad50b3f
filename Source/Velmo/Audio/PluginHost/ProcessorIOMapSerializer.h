#pragma once

// Named-value form of a hosted plug-in's channel map: "inputsCount", "outputsCount",
// "inputsMap" (prefix "in"), "outputsMap" (prefix "out"), "muteUnusedChannels". The map comes
// from presets and states, so counts and channel numbers are checked against a cap; a map
// that fails the checks is refused whole and the target is left as it was.

#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Audio::PluginHost
{

class CProcessorIOMapSerializer : public virtual Serialization::ISerializable
{
public:
    // Largest channel count and channel number + 1 accepted from a stream.
    static constexpr int MaxChannels = 256;

    // `map` is not owned; reading replaces it only when the stored map is valid.
    explicit CProcessorIOMapSerializer(DSP::CProcessorIOMap& map) : map(&map), constMap(&map) {}
    explicit CProcessorIOMapSerializer(const DSP::CProcessorIOMap& map) : constMap(&map) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // False for a refused map, or a missing key in a stream that is not partial (the defaults
    // then apply to that key).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    bool HasRun() const { return ran; }
    bool WasRefused() const { return refused; }

private:
    DSP::CProcessorIOMap* map = nullptr;
    const DSP::CProcessorIOMap* constMap;
    bool ran = false;
    bool refused = false;
};

} // namespace Velmo::Audio::PluginHost
