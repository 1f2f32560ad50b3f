#pragma once

namespace Velmo::Audio::DSP
{

// Implemented by property values that want to know the processing sample rate.
class ISampleRate
{
public:
    static constexpr char InterfaceId[] = "{574C8AD2-6323-4f69-8F26-2E156B5F914C}";
    static constexpr char InterfaceName[] = "ISampleRate";

    virtual void SetSampleRate(double sampleRate) = 0;
    virtual double GetSampleRate() const = 0;
    virtual ~ISampleRate() = default;
};

} // namespace Velmo::Audio::DSP
