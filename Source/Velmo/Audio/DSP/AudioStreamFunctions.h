#pragma once

// The shared sample routines: copy, add, silence, clear, invert, sanitize, crossfade, fade,
// measure and compare streams, one at a time or a vector at a time.
//
// They run inside block processing (the audio thread or a pool worker): no allocation, no
// lock, no I/O; each call works only on the streams and the position it is given.
//
// Rules shared by the helpers:
// - n is the number of samples to process from the first sample of each stream. It is
//   limited to what the streams hold (a stride-0 stream holds any number), so a count that
//   is too large never reaches past a buffer.
// - Flush: a computed sample whose exponent field is zero (zero or subnormal) is stored as
//   +0.0. Copies are bit for bit and not flushed.
// - Fade position: a float in [0, 1] held by the caller. The first sample of each stream uses
//   it unchanged; after each sample it becomes position + step, limited to [0, 1]. Every
//   stream of a vector starts from the caller's position, and the position reached by the
//   last stream is written back (an empty vector leaves it unchanged). The result is true
//   while the fade runs (final position neither 0 nor 1).
// - Vector elements that are null (empty slots) are skipped. A missing source of a vector
//   helper is a silent constant stream.
// - Sources are read through GetSamples, which may complete the source's own deferred
//   zero-fill; destinations are written through GetSamplesForWrite, which clears their
//   silent mark.

#include <cstdint>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

using AudioStreamVector = Containers::IVector<IAudioStream>;

// destination[k] += source[k]; nothing when the source is silent. A stride-0 destination
// takes all n additions into its one value.
void AddStream(const IAudioStream& source, IAudioStream& destination, int n);
// The same from a sounding source whose layout the caller has read (nothing without samples).
void AddLayout(const IAudioStream::SLayout& from, IAudioStream& destination, int n);
// Stream by stream; surplus destinations receive the last source.
void AddStreams(const AudioStreamVector& sources, AudioStreamVector& destinations, int n);

// Kernels over n contiguous samples of each of `channels`, channel after channel, vectorised;
// one call for all channels. out[c] may be in[c], but may not overlap it otherwise, nor
// another channel. out[c][k] = FlushToZero(in[c][k] * gain):
void ScaleSamples(const float* const* in, float* const* out, int channels, float gain, int n);
// out[c][offset + k] = FlushToZero(in[c][offset + k] * gains[k]):
void ScaleSamples(const float* const* in, float* const* out, int channels, const float* gains, int offset, int n);
// In double precision, one gain per channel: out[c][k] = FlushToZero(float(double(in[c][k]) *
// gains[c])), the samples a double frame scaled by gains[c] would give.
void ScaleSamplesInDouble(const float* const* in, float* const* out, int channels, const double* gains, int n);

// Copies n samples, or only marks the destination silent when the source is silent and n
// covers the whole destination. A stride-0 destination takes one sample; a source without
// sample memory reads as zeros.
void CopyStream(const IAudioStream& source, IAudioStream& destination, int n);
// Stream by stream; surplus destinations receive a copy of the last source.
void CopyStreams(const AudioStreamVector& sources, AudioStreamVector& destinations, int n);
// Stream by stream; surplus destinations (all of them without sources) are silenced.
void CopyStreamsSilenceRest(const AudioStreamVector& sources, AudioStreamVector& destinations, int n);

// Marks the stream silent when n is its length, else writes n zeros (and it is not silent).
void SilenceStream(IAudioStream& stream, int n);
void SilenceStreams(AudioStreamVector& streams, int n);
// Writes zeros over the whole length, then marks silent.
void ClearStream(IAudioStream& stream);
void ClearStreams(AudioStreamVector& streams);
// Flips the sign bit of n samples of every stream (0.0 becomes -0.0); a silent stream of
// length n is left alone. A stride-0 stream has its one value flipped once.
void InvertStreams(AudioStreamVector& streams, int n);

// destination = from + position * (to - from), sample by sample, for each destination stream
// (at most channelLimit of them when it is not negative); from- and to-streams beyond their
// vectors are silence. A destination may be one of the sources (same stride).
bool CrossfadeStreams(const AudioStreamVector& from, const AudioStreamVector& to, AudioStreamVector& destinations,
                      int n, float& position, float step, int channelLimit = -1);

// No sample's magnitude is above the threshold (a silent stream is below). A stride-0
// stream's value counts as above when its magnitude reaches the threshold.
bool IsStreamBelowThreshold(const IAudioStream& stream, float threshold);

// Both at least n samples long or both shorter, and the first min(n, lengths) samples equal
// as floats. A negative n stands for the larger length.
bool IsStreamEqual(const IAudioStream& a, const IAudioStream& b, int64_t n = -1);
// Same count and every pair equal.
bool AreStreamsEqual(const AudioStreamVector& a, const AudioStreamVector& b, int64_t n = -1);
// The address ranges from first to last sample intersect (two channels of one interleaved
// buffer overlap).
bool StreamsOverlap(const IAudioStream& a, const IAudioStream& b);

// Start of the one interleaved buffer that all the streams view, or null when they are not
// such a set. `span`, when given, receives the number of floats from that start to the
// buffer's last sample (0 when null is returned).
float* GetInterleavedBuffer(const AudioStreamVector& streams, int64_t* span = nullptr);
// Position of stream `index` inside an interleaved frame; -1 when not interleaved.
int GetInterleavedChannelIndex(const AudioStreamVector& streams, int index);

} // namespace Velmo::Audio::DSP
