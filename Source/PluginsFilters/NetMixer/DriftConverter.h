#pragma once

// The receiving server's rate converter for a running stream: at a ratio of exactly 1 it
// passes the samples through unchanged (a lossless stream stays bit-exact, and a stream whose
// clocks agree costs a copy), otherwise it converts them with one multichannel libsamplerate
// converter. Either way the output lags the input by the converter's own delay, so a switch
// moves neither the fill nor the latency: the converter takes over on a freshly reset state
// primed with the samples before the switch, aligned to the next unplayed one, and hands back
// once its phase has been steered onto a whole sample. Neither switch skips or repeats audio.
// At the start of a stream the output begins on the stream's first sample, never on the
// converter's zero history: its first blocks are shorter by the delay.
// A converter taken into a stream that already plays unconverted starts without that delay
// (its first conversion writes a block shorter by it) and passes through until it holds enough
// of the stream to prime on, and Release gives back what it holds before it is let go of, so
// that neither its start nor its end skips or repeats audio either.
//
// One thread (the server's). Construction allocates; Process allocates nothing. Not copyable.

#include <cstdint>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace Velmo::Audio::IO::TCPIO
{

class CDriftConverter
{
public:
    // quality: 0 fast, 1 medium, 2 best. `midStream`: the stream has been written unconverted
    // so far, so the output starts without the converter's delay.
    CDriftConverter(int channels, int quality, bool midStream = false);
    CDriftConverter(const CDriftConverter&) = delete;
    CDriftConverter& operator=(const CDriftConverter&) = delete;
    ~CDriftConverter();

    bool IsValid() const { return state != nullptr; }
    int GetQuality() const { return quality; }
    int GetChannelsCount() const { return channels; }
    // Output frames a Process call of n frames at `ratio` may write at most.
    static int MaxOutput(int n, double ratio);
    // Converts n frames (channel c read from inputs[c] every strides[c] floats; a null input
    // is silence) at `ratio` (output rate / input rate) into outputs[c], each holding
    // `capacity` frames (a null output is dropped). Returns the frames written. A ratio of
    // exactly 1 passes through, after the converter's phase has come back to a whole sample.
    int Process(const float* const* inputs, const int* strides, int n, double ratio, float* const* outputs,
                int capacity);
    // Output samples the written audio lags the input given so far: where the next input
    // sample will land after the next written one.
    double GetDelay() const { return lag * ratioNow; }
    bool IsConverting() const { return converting; }
    // While passing through: writes the frames held back (the last input given) to outputs[c]
    // from `offset` on, within `capacity`; the output then no longer lags. Returns the frames
    // written (0 while converting: its phase is not on a whole sample).
    int Release(float* const* outputs, int offset, int capacity);
    // The converter's own delay at ratio 1, in samples: what the output lags by from the start.
    int GetConverterDelay() const { return converterDelay; }

private:
    static constexpr int ChunkFrames = 1024;     // input frames converted per library call
    static constexpr int RingFrames = 4096; // input history (a power of two)

    // Appends m frames of the inputs from `offset` on to the history.
    void Remember(const float* const* inputs, const int* strides, int offset, int m);
    // Copies `m` frames of history from position `from` into `scratchIn`, interleaved.
    void Recall(int64_t from, int m);
    // Resets the converter and feeds it the history before position `total`, so that its
    // next output is the sample `hold` frames before it; outputs beyond it are written.
    bool Engage(float* const* outputs, int capacity, int& written);
    // Runs the converter over `m` frames of `scratchIn` (stream position `from` on) at `ratio`;
    // appends the outputs beyond those still to skip, and from the stream's first sample on,
    // to `outputs` from `written`. False when the library failed.
    bool Convert(int64_t from, int m, double ratio, float* const* outputs, int capacity, int& written);
    void Emit(const float* interleaved, int frames, float* const* outputs, int capacity, int& written);

    SRC_STATE* state = nullptr;
    const int channels;
    const int quality;
    int converterDelay = 0;
    std::vector<float> ring;      // history, RingFrames per channel
    std::vector<float> scratchIn; // interleaved chunk for the converter
    std::vector<float> scratchOut;
    int64_t total = 0;            // input frames given so far
    bool converting = false;
    // Input frames from the next written output's position to the end of the input given
    // (whole while passing through), and the frames the pass-through holds back.
    double lag = 0.0;
    int hold = 0;
    bool unprimed = false;        // taken into a running stream: no history to prime on yet
    int skip = 0;                 // converter outputs still to drop after priming
    double ratioNow = 1.0;        // the ratio the converter runs at
};

} // namespace Velmo::Audio::IO::TCPIO
