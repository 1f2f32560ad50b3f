/*
 * Evaluates an audio block as a curve, saves and loads it, and settles who frees it. Evaluation
 * and saving read `data`; when sharedHolder is set the curve only gives back its reference,
 * otherwise it deletes the block itself. A replacement block comes in through SetData, which drops
 * the old one first.
 */
#include "Velmo/Audio/AudioDataCurve.h"

#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio
{

CAudioDataCurve::CAudioDataCurve(const CAudioDataCurve& source)
    : IFunction(), sharedHolder(source.sharedHolder), samplesLimit(source.samplesLimit)
{
    if (sharedHolder != nullptr)
    {
        sharedHolder->AddRef();
        data = sharedHolder->GetValue();
    }
}

CAudioDataCurve::~CAudioDataCurve()
{
    Drop();
}

void CAudioDataCurve::Drop()
{
    if (sharedHolder != nullptr)
        sharedHolder->Release();
    else
        delete data;
    sharedHolder = nullptr;
    data = nullptr;
}

void CAudioDataCurve::SetData(DSP::IAudioData* newData)
{
    // Setting the block already owned must do nothing: Drop would delete it and leave `data`
    // pointing at freed memory.
    if (newData == data && sharedHolder == nullptr)
        return;
    Drop();
    data = newData;
}

double CAudioDataCurve::Evaluate(double x) const
{
    if (data == nullptr)
        return 0.0;
    int64_t count = data->GetSamplesCount();
    if (samplesLimit >= 0 && samplesLimit < count)
        count = samplesLimit;
    if (count <= 0)
        return 0.0;

    const double position = x * double(count);
    int64_t index = 0;
    // The range is tested on the double, so a huge x is never cast to an integer. With 4 samples,
    // x = 0.5 gives index 2 and x = 1 gives 4, clamped to 3; a negative or NaN x keeps index 0.
    if (position >= double(count))
        index = count - 1;
    else if (position > 0.0)
        index = int64_t(position);

    Containers::IVector<DSP::IAudioStream>& channels = data->GetStreams();
    const int channelsCount = channels.GetCount();
    if (channelsCount <= 0)
        return 0.0;
    double sum = 0.0;
    for (int c = 0; c < channelsCount; ++c)
    {
        DSP::IAudioStream* channel = channels.GetAt(c);
        // A missing or shorter channel still counts in the divisor: 0.8 beside a channel that has
        // ended gives 0.4.
        if (channel == nullptr || index >= channel->GetLength())
            continue;
        const float* samples = channel->GetSamples();
        if (samples != nullptr)
            sum += samples[index * channel->GetStride()];
    }
    return sum / channelsCount;
}

bool CAudioDataCurve::Serialize(Serialization::IWriteDataStream& stream) const
{
    if (data == nullptr)
        return stream.WriteBool("isNull", true);
    const bool wroteFlag = stream.WriteBool("isNull", false);
    const bool wroteData = WriteAudioData(stream, data);
    return wroteFlag && wroteData;
}

bool CAudioDataCurve::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool isNull = data == nullptr;
    if (!stream.ReadBool("isNull", &isNull) && !stream.IsPartial())
        return false;
    if (isNull)
    {
        SetData(nullptr);
        return true;
    }
    // The current block may be copied from here, so it is dropped only once the new one is
    // complete.
    std::unique_ptr<CAudioData> block = ReadAudioData(stream, data);
    if (block == nullptr)
        return false;
    SetData(block.release());
    return true;
}

} // namespace Velmo::Audio

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CAudioDataCurve, Velmo::Math::IFunction>;
