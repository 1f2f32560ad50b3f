/*
 * Saves and loads the braked angle, and on loading lets through only a fraction of a turn or the
 * -1 marker.
 */
#include "Velmo/Audio/DSP/Filters/RotatorState.h"

#include <cmath>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::DSP::Filters
{

bool CRotatorState::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble("position", position);
}

bool CRotatorState::DeSerialize(const Serialization::IReadDataStream& stream)
{
    double value = 0.0;
    if (!stream.ReadDouble("position", &value))
    {
        if (stream.IsPartial())
            return true;
        position = -1.0;
        return false;
    }
    // NaN would pass the upper-bound test, since its comparisons are false, so finiteness is
    // checked separately.
    if (!std::isfinite(value) || value >= 1.0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "rotator: stored position %g refused", value);
        position = -1.0;
        return false;
    }
    // Negative input is folded into the single marker: -0.25 loads as -1.
    position = value < 0.0 ? -1.0 : value;
    return true;
}

} // namespace Velmo::Audio::DSP::Filters
