#pragma once

#include <climits>

namespace Velmo::Audio::DSP
{

// Decides, on the audio thread, when output data (output parameters and objects) is
// refreshed: every sample rate / refresh rate samples.
class IOutputDataSync
{
public:
    virtual bool IsOutputDue() const = 0;
    virtual void ResetElapsed() = 0;
    // Refreshes per second; 0 makes output due on every block.
    virtual void SetRefreshRate(double rate) = 0;
    virtual double GetRefreshRate() const = 0;
    virtual ~IOutputDataSync() = default;
};

// Counts processed samples against the refresh period. The period is 0, so output is due on
// every block, until both rates are set. Plain value used by one thread at a time.
class COutputDataSync : public virtual IOutputDataSync
{
public:
    bool IsOutputDue() const override { return elapsed >= period; }
    void ResetElapsed() override { elapsed = 0; }
    void SetRefreshRate(double rate) override;
    double GetRefreshRate() const override { return refreshRate; }

    // Saturates instead of overflowing when output is never collected. Inline: a plug-in
    // block counts its samples here every block.
    void AddSamples(int count) { elapsed = count > 0 && elapsed > INT_MAX - count ? INT_MAX : elapsed + count; }
    // Output is due at once after a sample-rate change.
    void SetSampleRate(double rate);

    int elapsed = 0;
    int period = 0;
    double refreshRate = 0.0;
    double sampleRate = 0.0;
};

} // namespace Velmo::Audio::DSP
