#pragma once

// Frequency response of one second-order section as functions of the frequency in Hz: the
// linear gain and the phase lag in turns. They hold the coefficients (the convention of
// Algorithm/Biquad.h) and 1 / sample rate, never audio. Copyable; not thread-safe against
// SetCoefficients or DeSerialize.

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Audio::DSP::Functions
{

class CBiquadFrequencyResponse : public virtual Math::IFunction
{
public:
    CBiquadFrequencyResponse() = default;
    CBiquadFrequencyResponse(const CBiquadFrequencyResponse&) = default;
    CBiquadFrequencyResponse& operator=(const CBiquadFrequencyResponse&) = default;

    // Takes the five coefficients; false, changing nothing, when they equal the held ones.
    bool SetCoefficients(const Algorithm::BiquadCoefficients& coefficients);
    Algorithm::BiquadCoefficients GetCoefficients() const
    {
        return {inputCoeff0, inputCoeff1, inputCoeff2, outputCoeff1, outputCoeff2};
    }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The identity section: gain 1 everywhere.
    double inputCoeff0 = 1.0;
    double inputCoeff1 = 0.0;
    double inputCoeff2 = 0.0;
    double outputCoeff1 = 0.0;
    double outputCoeff2 = 0.0;
    double invSampleRate = 0.0;

protected:
    // Real and sine parts of numerator and denominator at angle w.
    struct SParts
    {
        double nr, ns, dr, ds;
    };
    SParts PartsAt(double w) const;
};

class CBiquadGain : public CBiquadFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{F5A5C4CC-51D6-49ec-A269-A3B2B1E8037E}";

    // Frequencies above half the sample rate read the value there.
    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CBiquadGain(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

class CBiquadPhaseShift : public CBiquadFrequencyResponse
{
public:
    static constexpr char ClassId[] = "{EAC674E4-4C25-46bd-8D83-F9BB83604BA7}";

    // In turns, between -1 and 1; 0 above half the sample rate.
    double Evaluate(double frequency) const override;
    Math::IFunction* Clone() const override { return new CBiquadPhaseShift(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

} // namespace Velmo::Audio::DSP::Functions
