/*
 * Push feeds each sample to several staggered frames; a frame that fills up is transformed and
 * smoothed into one shared power spectrum. Update later turns that spectrum into the two dB
 * tables, applying the thresholds and the peak decay, and does so only if a flag says something
 * changed. Configure must come first, since it creates the frames, the window and the FFT plans.
 * The sample counter advances in both push methods and restarts at each table build, so peak decay
 * follows audio time, not the number of calls.
 */
#pragma once

// Turns one channel's samples into a smoothed power spectrum and two level curves over
// frequency (instant and peak-holding), each a lookup table in dB. Overlapping Hann-windowed
// frames (K per N samples) go through a real FFT of size N.
//
// Threads: one thread at a time (the analyzer's owner runs it off the audio thread).
// Configure allocates and plans; Push, Update and the silence advance allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/FFT.h"

namespace Velmo::Audio::DSP::Algorithm
{

// Real must be double, the only type TFFT is defined for.
template <typename Sample, typename Real, typename Table>
class TFFTAnalyzer
{
public:
    // One frame being filled: its buffer and its write position (negative while waiting).
    struct CFFTLocalData
    {
        std::vector<Real> buffer;
        int position = 0;
    };

    // Sizes frames, window, FFT and tables; K = 0 counts as 1.
    void Configure(double sampleRate, int size, int attackSamples, int releaseSamples, int frames,
                   double maxFrequency)
    {
        frames = std::max(frames, 1);
        const bool sizeChanged = size != n || frames != k;
        if (sizeChanged)
        {
            n = size;
            k = frames;
            newData = true;
            frameSet.assign(size_t(k), CFFTLocalData{});
            for (int j = 0; j < k; ++j)
            {
                frameSet[size_t(j)].buffer.assign(size_t(n), Real(0));
                frameSet[size_t(j)].position = -(j * n / k);
            }
            // The size must be a power of two of at least 2; otherwise there is no plan and
            // Forward leaves the frame untransformed.
            fft.SetSize(n);
            if (int(window.size()) != n)
            {
                window.resize(size_t(n));
                for (int j = 0; j < n; ++j)
                    window[size_t(j)] = 0.5 - 0.5 * std::cos(j * 2.0 * 3.141592653589793 / (n - 1));
                windowLength = n;
            }
        }
        // The nearest bin to maxFrequency, plus one for bin 0: 4096 points at 48000 Hz with a
        // 20000 Hz limit give 1707 + 1 = 1708.
        const int bins = int(n * maxFrequency / sampleRate + 0.5) + 1;
        if (bins != instant.GetCount())
        {
            newData = true;
            for (Table* table : {&instant, &peak})
            {
                table->SetCount(bins);
                table->SetMin(0.0);
                table->SetMax(sampleRate * bins / (n - 1));
                std::fill_n(table->GetData(), bins, floor);
            }
            spectrum.assign(size_t(bins), 0.0f);
            updateCount = 0;
        }
        release = releaseSamples;
        // A transform happens every n / k samples, and this is the share of the gap left after
        // each. With n = 4096, k = 4 and releaseSamples = 10240 it is 0.631; ten transforms later
        // 0.01 of the gap remains. Zero makes the spectrum follow at once.
        fall = releaseSamples == 0 ? 0.0f : float(std::exp(-2.0 * n * 2.302585092994046 / (double(k) * releaseSamples)));
        rise = attackSamples == 0 ? 0.0f : float(std::exp(-2.0 * n * 2.302585092994046 / (double(k) * attackSamples)));
        if (sizeChanged)
        {
            // Runs after the tables are sized, since it clears the spectrum and the copy below
            // needs both tables at the same length.
            ResetFrames();
            CopyInstantToPeak();
        }
    }

    void Push(Sample x)
    {
        ++samplesSinceUpdate;
        // With n = 1024, k = 4 and no start offset the frames begin at 0, -256, -512 and -768, so
        // once all are running one completes every 256 samples.
        for (CFFTLocalData& frame : frameSet)
        {
            int& p = frame.position;
            if (p >= 0)
            {
                frame.buffer[size_t(p)] = Real(x) * window[size_t(p)];
                if (++p == n)
                {
                    p = 0;
                    // The transform overwrites the frame in place; that is harmless because the
                    // next pass rewrites all n positions before transforming again.
                    Transform(frame.buffer.data());
                }
            }
            else
                ++p;
        }
    }

    // Advances by `count` silent samples without transforming.
    void PushSilence(int count)
    {
        // Silence still counts towards peak decay, which is applied at the next Update that has
        // new data.
        samplesSinceUpdate += count;
        for (CFFTLocalData& frame : frameSet)
        {
            int& p = frame.position;
            int remaining = count;
            if (p < 0)
            {
                const int wait = std::min(remaining, -p);
                p += wait;
                remaining -= wait;
            }
            if (remaining <= 0)
                continue;
            // Zeros at the positions the frame passes; the position wraps without a transform.
            for (int i = 0; i < std::min(remaining, n); ++i)
                frame.buffer[size_t((p + i) % n)] = Real(0);
            // With n = 1024, p = 1000 and 100 samples, positions 1000 to 1023 and 0 to 75 are
            // zeroed and p becomes 76. The 64-bit sum avoids overflow for a large count.
            p = int((int64_t(p) + remaining) % n);
        }
    }

    // Builds the tables from the smoothed spectrum; false when nothing new arrived.
    bool Update()
    {
        if (!newData)
            return false;
        newData = false;
        const double floorPower = std::pow(10.0, 2.0 * floor * 0.05);
        double e = floorPower;
        if (absoluteEnabled)
            e = std::max(absoluteThreshold, e);
        if (relativeEnabled)
        {
            double pmax = 0.0;
            for (float s : spectrum)
                pmax = std::max(pmax, double(s));
            // lmax is 20 log10 of a power, so twice its dB value, hence the doubled floor. With
            // floor -120, a strongest bin of 1 and a fraction of 0.5, the threshold is 1e-6, or
            // -60 dB: halfway from the floor to the peak. The inner max keeps the logarithm finite
            // for an empty spectrum.
            const double lmax = 20.0 * std::log10(std::max(double(float(floorPower)), pmax));
            e = std::max(e, std::pow(10.0, ((lmax - 2.0 * floor) * relativeFraction + 2.0 * floor) * 0.05));
        }
        Real* instantData = instant.GetData();
        Real* peakData = peak.GetData();
        const int bins = int(spectrum.size());
        for (int b = 0; b < bins; ++b)
        {
            const double s = spectrum[size_t(b)];
            const double level = s >= e ? 10.0 * std::log10(s) : floor;
            // The held value sinks by dB per sample times the samples since the last build, but
            // not below the current level: 4800 samples at 0.001 lower it by 4.8 dB.
            peakData[b] = Real(std::max(level, double(peakData[b]) - samplesSinceUpdate * peakDecay));
            instantData[b] = Real(level);
        }
        ++updateCount;
        samplesSinceUpdate = 0;
        return true;
    }

    void ResetFrames()
    {
        std::fill(spectrum.begin(), spectrum.end(), 0.0f);
        // The buffers need no clearing, because with an offset of zero or more each frame refills
        // from position 0 before it is transformed.
        for (int j = 0; j < int(frameSet.size()); ++j)
            frameSet[size_t(j)].position = -int(n * startOffset) - j * n / k;
        samplesSinceUpdate = 0;
        newData = true;
        updateCount = 0;
    }

    void CopyInstantToPeak()
    {
        std::copy_n(instant.GetData(), instant.GetCount(), peak.GetData());
        newData = true;
    }

    // Floor in dB; a change sets the new-data flag.
    void SetFloor(double value)
    {
        if (value != floor)
            newData = true;
        floor = value;
    }
    void SetThresholds(double absolutePower, double relative)
    {
        if (absolutePower != absoluteThreshold || relative != relativeFraction)
            newData = true;
        absoluteThreshold = absolutePower;
        relativeFraction = relative;
        // No method switches these off again, but passing 0 for both leaves only the floor as
        // threshold.
        absoluteEnabled = relativeEnabled = true;
    }
    void SetPeakDecay(double dBPerSample) { peakDecay = dBPerSample; }
    // A fraction of the frame size, read only by ResetFrames; a new value has no effect on frames
    // already running.
    void SetStartOffset(double offset) { startOffset = offset; }

    const Table& GetInstant() const { return instant; }
    const Table& GetPeak() const { return peak; }
    int GetSize() const { return n; }
    int GetFrameCount() const { return k; }
    double GetFloor() const { return floor; }

private:
    void Transform(Real* data)
    {
        newData = true;
        fft.Forward(data);
        const int bins = std::min(n / 2 + 1, int(spectrum.size()));
        // A unit sine centred on a bin reaches a magnitude of about n / 4 through the Hann window,
        // so it is stored as about 0.25, or -6 dB.
        const double scale = 4.0 / (windowLength * windowLength);
        for (int b = 0; b < bins; ++b)
        {
            const double re = CRealFFT::Re(data, n, b), im = CRealFFT::Im(data, n, b);
            const float power = float((re * re + im * im) * scale);
            float& s = spectrum[size_t(b)];
            // Rising bins use the attack coefficient and falling ones the release; c is the share
            // of the old difference that is kept.
            const float c = power >= s ? rise : fall;
            s = (s - power) * c + power;
            uint32_t bits;
            std::memcpy(&bits, &s, sizeof bits);
            // A zero exponent field means zero or a subnormal float. Flushing it stops a decaying
            // bin from lingering in subnormals, which many processors handle slowly.
            if ((bits & 0x7f800000u) == 0)
                s = 0.0f;
        }
    }

    std::vector<CFFTLocalData> frameSet;
    int n = 0;
    int k = 0;
    std::vector<Real> window;
    double windowLength = 0.0;
    TFFT<Real> fft;
    std::vector<float> spectrum;
    float rise = 0.0f;
    float fall = 0.0f;
    double release = 0.0;
    double floor = -120.0;
    double absoluteThreshold = 0.0;
    bool absoluteEnabled = false;
    double relativeFraction = 0.0;
    bool relativeEnabled = false;
    double peakDecay = 0.0;
    double startOffset = 0.0;
    Table instant;
    Table peak;
    int updateCount = 0;
    int samplesSinceUpdate = 0;
    bool newData = false;
};

} // namespace Velmo::Audio::DSP::Algorithm
