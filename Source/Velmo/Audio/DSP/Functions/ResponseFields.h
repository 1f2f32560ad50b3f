#pragma once

// Helpers shared by the response function objects: their named double fields and the angle
// of a complex value in turns.

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::DSP::Functions::Detail
{

struct SNamedDouble
{
    const char* name;
    double* field;
    double defaultValue;
};

struct SNamedValue
{
    const char* name;
    double value;
};

// Writes every value in order; true when all were written.
bool WriteFields(Serialization::IWriteDataStream& stream, const SNamedValue* fields, int count);
// Reads every field; an absent one resets to its default unless the stream keeps absent
// values. True when all were present, or (with `partialSucceeds`) when the stream is partial.
bool ReadFields(const Serialization::IReadDataStream& stream, const SNamedDouble* fields, int count,
                bool partialSucceeds);

// The angle of re + j im in turns, in [0, 1); 0 for a zero value.
double PhaseTurns(double re, double im);

constexpr double TwoPi = 6.283185307179586;

} // namespace Velmo::Audio::DSP::Functions::Detail
