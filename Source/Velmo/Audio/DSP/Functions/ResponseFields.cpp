/*
 * Stores and loads tables of named doubles for the response functions and turns a complex value
 * into its angle.
 */
#include "Velmo/Audio/DSP/Functions/ResponseFields.h"

#include <cmath>

namespace Velmo::Audio::DSP::Functions::Detail
{

bool WriteFields(Serialization::IWriteDataStream& stream, const SNamedValue* fields, int count)
{
    bool written = true;
    for (int i = 0; i < count; ++i)
        written = stream.WriteDouble(fields[i].name, fields[i].value) && written;
    return written;
}

bool ReadFields(const Serialization::IReadDataStream& stream, const SNamedDouble* fields, int count,
                bool partialSucceeds)
{
    const bool partial = stream.IsPartial();
    bool allRead = true;
    for (int i = 0; i < count; ++i)
    {
        // The local keeps a failed read from touching the field, which a partial stream must leave
        // as it was.
        double value = 0.0;
        if (stream.ReadDouble(fields[i].name, &value))
            *fields[i].field = value;
        else
        {
            allRead = false;
            if (!partial)
                *fields[i].field = fields[i].defaultValue;
        }
    }
    return allRead || (partialSucceeds && partial);
}

double PhaseTurns(double re, double im)
{
    const double r = std::sqrt(re * re + im * im);
    if (r == 0.0)
        return 0.0;
    // acos covers 0 to 0.5 turns; a negative imaginary part takes the other half. For re 0, im -1,
    // u is 0.25 and the result 0.75.
    const double u = std::acos(re / r) * 0.15915494309189535;
    return im >= 0.0 ? u : 1.0 - u;
}

} // namespace Velmo::Audio::DSP::Functions::Detail
