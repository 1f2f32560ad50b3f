#pragma once

// The Rotator's DSP state in the plug-in state: the braked rotor's angle as a fraction of a
// turn in [0, 1), or -1 when nothing is to be restored. Stored under "position".

#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Audio::DSP::Filters
{

class CRotatorState : public virtual Serialization::ISerializable
{
public:
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing "position" keeps the value on a partial stream, else gives -1 and false. A
    // value outside [0, 1) other than a negative one (a hostile state) is refused: -1, false.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double position = -1.0;
};

} // namespace Velmo::Audio::DSP::Filters
