#pragma once

#include <cstdint>

#include "Velmo/Audio/DSP/AudioData.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Audio
{

// An audio data block seen as a function of one variable, so that a curve viewer can draw a
// waveform: x from 0 to 1 runs over the samples, the value is the channels' average. The
// block is either owned by the curve or shared through a counted holder (interlocked when
// the holder is). Evaluation only reads the block; SetData and DeSerialize
// must not overlap an evaluation. Copies share the holder; an owned block is not copied.
class CAudioDataCurve : public Math::IFunction
{
public:
    static constexpr char ClassId[] = "{8FECD0D5-90DB-4EC8-96CF-646ED45B42AC}";
    using Holder = Core::IRefCountItem<DSP::IAudioData*>;

    CAudioDataCurve() = default;
    // Same limit and same holder; a curve that owns its block directly copies to no data.
    CAudioDataCurve(const CAudioDataCurve& source);
    CAudioDataCurve& operator=(const CAudioDataCurve&) = delete;
    ~CAudioDataCurve() override;

    // Drops the current block and takes ownership of `data` (null: no data).
    void SetData(DSP::IAudioData* data);
    const DSP::IAudioData* GetData() const { return data; }

    // Limits evaluation to the first `limit` samples; -1 for none.
    void SetSamplesLimit(int64_t limit) { samplesLimit = limit; }
    int64_t GetSamplesLimit() const { return samplesLimit; }

    // Sample floor(x * N) (clamped to 0..N-1) averaged over the channels; 0 without data or
    // samples. N is the samples count, at most the limit.
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CAudioDataCurve(*this); }
    const char* GetTypeId() const override { return ClassId; }

    // "isNull", then the block's values when there is one.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads "isNull" and the block (the current block giving the defaults of a partial
    // stream); the curve then owns what was read, or nothing when the record is null.
    // A record that cannot be read is refused and the current block is kept.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    void Drop();

    DSP::IAudioData* data = nullptr;
    Holder* sharedHolder = nullptr;
    int64_t samplesLimit = -1;
};

} // namespace Velmo::Audio
