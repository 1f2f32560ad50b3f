// The Convolver's impulse-response preparation: the background task that turns the IR value
// and the parameters into engines, curves and the prepared length.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Velmo/Audio/AudioDataCurve.h"
#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/DSP/Algorithm/FFT.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/LUTFunction.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
using SpectrumFunction = Math::TLUTFunction<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;



// A vector shorter than expected yields the fallback, which is in the parameter's own unit because
// the callers convert the result.
double ParamOr(const Containers::IConstValueVector<double>& values, int index, double fallback)
{
    return index < values.GetCount() ? values.GetValue(index) : fallback;
}

// The fade shape: x to the power of the exponent.
class CMixFunction
{
public:
    explicit CMixFunction(double exponent) : exponent(exponent) {}
    double Evaluate(double x) const { return std::pow(x, exponent); }

private:
    double exponent;
};

float* ChannelSamples(CAudioData& data, int channel) { return data.GetStreams().GetAt(channel)->GetSamplesForWrite(); }

// Multiplies n samples by the fade shape, from the front or (backwards) from the end.
void Fade(CAudioData& data, int64_t n, double amount, double rate, bool fromEnd)
{
    // The fade covers the share `amount` of n: with n = 1000 and amount = 0.25 the step is 0.004,
    // so p reaches 1 after 250 samples. Callers skip an amount of 0, which would make the step
    // infinite.
    const float span = float(double(n) * amount);
    const double step = 1.0 / double(span);
    // Both branches keep the exponent positive and meet at 4 for a rate of 0; a rate of 9 gives
    // 40, a rate of -9 gives 0.4. The outermost sample is multiplied by 0.
    const CMixFunction shape(rate > 0.0 ? 4.0 * (1.0 + rate) : 4.0 / (1.0 - rate));
    for (int c = 0; c < data.GetStreams().GetCount(); ++c)
    {
        float* s = ChannelSamples(data, c);
        double p = 0.0;
        for (int64_t i = 0; i < n; ++i)
        {
            const float factor = FlushToZero(float(shape.Evaluate(p)));
            float& x = s[fromEnd ? n - 1 - i : i];
            x = FlushToZero(x * factor);
            p = std::min(1.0, std::max(0.0, p + step));
            if (p >= 1.0 && factor == 1.0f)
                break;
        }
    }
}
} // namespace

// Returns false and leaves `settings` untouched when neither the parameters nor the custom
// properties changed. irValue is borrowed from the properties, so it must not outlive them.
bool CConvolver::ReadSettings(const IConstFilterProperties& properties, ConvolverSettings& settings)
{
    if (!HasPropertyChanges(properties, FilterObjectParams) &&
        !HasPropertyChanges(properties, FilterObjectCustomProperties))
        return false;
    const Containers::IConstValueVector<double>& values = properties.GetParamValues();
    settings.mix = ParamOr(values, 0, 100) * 0.01;
    // A value of 1 gives 0.5: at 48000 Hz the IR is converted to 24000 Hz but still played at
    // 48000, so it lasts half as long.
    settings.rateRatio = std::pow(2.0, -ParamOr(values, 1, 0));
    settings.normalization = RoundToInt(ParamOr(values, 2, 1));
    settings.gain = float(std::pow(10.0, 0.05 * ParamOr(values, 3, 0)));
    settings.reverse = ParamOr(values, 4, 0) > 0.5;
    settings.start = ParamOr(values, 5, 0) * 0.01;
    settings.length = ParamOr(values, 6, 100) * 0.01;
    settings.fadeIn = ParamOr(values, 7, 0) * 0.01;
    settings.fadeInRate = ParamOr(values, 8, 0) * 0.09;
    settings.fadeOut = ParamOr(values, 9, 0) * 0.01;
    settings.fadeOutRate = ParamOr(values, 10, 0) * 0.09;
    const auto& custom = properties.GetCustomPropertyValues();
    const CustomPropertyItem* item = custom.GetCount() > 0 ? custom.GetValue(0) : nullptr;
    settings.irValue = item ? &item->GetValue() : nullptr;
    return true;
}

// Returns the largest sum of squares found in one channel, not the total over the channels.
float CConvolver::MeasureEnergy(const IAudioData& data)
{
    auto& source = const_cast<IAudioData&>(data);
    const int channels = source.GetStreams().GetCount();
    if (channels == 0)
        return 1.0f;
    const int64_t n = data.GetSamplesCount();
    double largest = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        IAudioStream* stream = source.GetStreams().GetAt(c);
        const float* s = stream->GetSamples();
        const int64_t count = std::min<int64_t>(n, stream->GetLength());
        const size_t stride = size_t(stream->GetStride());
        double sum = 0.0;
        for (int64_t i = 0; i < count; ++i)
            sum += double(s[size_t(i) * stride]) * double(s[size_t(i) * stride]);
        // A channel holding values that are not numbers makes the whole measure one.
        if (std::isnan(sum))
            return std::numeric_limits<float>::quiet_NaN();
        // std::max would drop a NaN sum, because comparisons with NaN are false, hence the test
        // above. An infinite sum does pass through, and the caller's isfinite check catches both.
        largest = std::max(largest, sum);
    }
    return float(largest);
}

float CConvolver::MeasurePeak(const IAudioData& data)
{
    auto& source = const_cast<IAudioData&>(data);
    const int64_t n = data.GetSamplesCount();
    float peak = 0.0f;
    for (int c = 0; c < source.GetStreams().GetCount(); ++c)
    {
        IAudioStream* stream = source.GetStreams().GetAt(c);
        const float* s = stream->GetSamples();
        const int64_t count = std::min<int64_t>(n, stream->GetLength());
        const size_t stride = size_t(stream->GetStride());
        for (int64_t i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(s[size_t(i) * stride]));
    }
    return peak;
}

// Walks back from the end until a sample exceeds the threshold, so only trailing silence is
// dropped and gaps inside stay: 0.5, 0, 0.2, 0, 0 gives 3.
int64_t CConvolver::EffectiveLength(const IAudioData& data, int channel, int64_t length, double threshold)
{
    IAudioStream* stream = const_cast<IAudioData&>(data).GetStreams().GetAt(channel);
    if (!stream || stream->IsSilent())
        return 0;
    const float* s = stream->GetSamples();
    const size_t stride = size_t(stream->GetStride());
    int64_t n = std::min<int64_t>(length, stream->GetLength());
    while (n > 0 && std::fabs(double(s[size_t(n - 1) * stride])) <= threshold)
        --n;
    return n;
}

// Rounds the block size up to a power of two p and multiplies it by another, so the result is one
// too. For blocks of 64 samples, 48000 IR samples give 64 * 64 = 4096 and 20000 give 8 * 64 = 512.
// The limit on p keeps the product within an int.
int CConvolver::TailBlockSize(int blockSize, int64_t length)
{
    int p = 2;
    while (p < blockSize && p < (1 << 24))
        p *= 2;
    int tail;
    if (length > 32000)
        tail = p < 32 ? 128 * p : p < 128 ? 64 * p : 32 * p;
    else
        tail = p < 32 ? 16 * p : 8 * p;
    return std::min(tail, 16384);
}

// On success result.data points either at `ir` itself or at result.copy, so a caller must keep
// `ir` alive while it uses the data, and only the first result.length samples count. Returns false
// if the energy stays non-finite or the resampling fails.
bool CConvolver::ProcessImpulseResponse(const IAudioData& ir, const ConvolverSettings& settings, double rate,
                                        SProcessedIR& result)
{
    result = SProcessedIR();
    const float energy = MeasureEnergy(ir);
    if (!std::isfinite(energy))
    {
        // Values that are not numbers would spread through every output sample: they are
        // zeroed in a private copy first.
        auto sanitized = std::make_unique<CAudioData>(ir);
        for (int c = 0; c < sanitized->GetStreams().GetCount(); ++c)
            ZeroNonFiniteSamples(ChannelSamples(*sanitized, c), sanitized->samplesCount);
        // Finite samples can still be so large that their energy overflows. Giving up here also
        // keeps the recursion to one level, because the call below starts from a finite energy.
        if (!std::isfinite(MeasureEnergy(*sanitized)))
            return false;
        if (!ProcessImpulseResponse(*sanitized, settings, rate, result))
            return false;
        // If the inner call changed nothing, its result points at the sanitized data, which would
        // be freed on return, so ownership moves into the result.
        if (result.data == sanitized.get())
            result.copy = std::move(sanitized);
        return true;
    }
    const double target = settings.rateRatio * rate;
    const IAudioData* source = &ir;
    std::unique_ptr<CAudioData> resampled;
    double b = 1.0;
    if (target != 0.0 && target != ir.GetSampleRate())
    {
        resampled = ResampleAudioData(ir, target, 1);
        if (!resampled)
            return false;
        source = resampled.get();
        // The energy was measured before resampling, and the sum of squares grows roughly with the
        // sample count, so b corrects for it. From 48000 to 96000 Hz b is 2, and an energy of 4
        // then gives h = 1 / (2 * 4) = 0.125.
        b = target / ir.GetSampleRate();
    }
    int64_t n = source->GetSamplesCount();

    float h = 1.0f;
    if (settings.normalization == 1)
        h = float(1.0 / (b * std::max<double>(energy, 1.0)));
    else if (settings.normalization == 2)
    {
        const float peak = MeasurePeak(*source);
        h = peak == 0.0f ? 1.0f : 1.0f / peak;
    }
    h = FlushToZero(h);
    const float total = h * settings.gain;

    // With nothing to scale, trim, fade or reverse, no further copy is made.
    if (total == 1.0f && settings.start == 0.0 && settings.fadeIn == 0.0 && settings.length == 1.0 &&
        settings.fadeOut == 0.0 && settings.mix == 1.0 && !settings.reverse)
    {
        result.copy = std::move(resampled);
        result.data = result.copy ? result.copy.get() : &ir;
        result.length = n;
        return true;
    }

    // A private copy, one contiguous buffer per channel.
    auto copy = std::make_unique<CAudioData>(*source);
    // `source` may point at the resampled data, so this has to wait until the copy is made, and
    // `source` must not be used afterwards.
    resampled.reset();
    const int channels = copy->GetStreams().GetCount();
    // Reversal comes first, so start, length and fades refer to the reversed order: a start of
    // 0.25 removes the last quarter of the original IR.
    if (settings.reverse)
        for (int c = 0; c < channels; ++c)
        {
            float* s = ChannelSamples(*copy, c);
            std::reverse(s, s + n);
        }
    // Length applies to what the start leaves: 1000 samples with start 0.2 and length 0.5 become
    // 800, then 400. The buffers keep their size, with old samples beyond n.
    const int64_t skip = int64_t(double(n) * settings.start);
    if (skip != 0)
    {
        for (int c = 0; c < channels && skip < n; ++c)
        {
            float* s = ChannelSamples(*copy, c);
            std::memmove(s, s + skip, size_t(n - skip) * sizeof(float));
        }
        n = std::max<int64_t>(0, n - skip);
    }
    if (settings.length < 1.0)
        n = int64_t(double(n) * settings.length);
    for (int c = 0; c < channels; ++c)
    {
        float* s = ChannelSamples(*copy, c);
        for (int64_t i = 0; i < n; ++i)
            s[i] = FlushToZero(float(double(s[i]) * double(total) * settings.mix));
    }
    // The fades run before the dry part is added to sample 0; the other way round, a fade-in,
    // which begins with a factor of 0, would wipe out the dry signal.
    if (settings.fadeIn != 0.0)
        Fade(*copy, n, settings.fadeIn, settings.fadeInRate, false);
    if (settings.fadeOut != 0.0)
        Fade(*copy, n, settings.fadeOut, settings.fadeOutRate, true);
    // Convolving with the IR then gives mix x wet + (1 - mix) x dry.
    if (n > 0)
        for (int c = 0; c < channels; ++c)
            ChannelSamples(*copy, c)[0] += float(1.0 - settings.mix);
    result.copy = std::move(copy);
    result.data = result.copy.get();
    result.length = n;
    return true;
}

// Builds the engines and curves without holding the lock and takes it only to swap the finished
// set in. The early returns leave the set in use as it was, and each way out runs the posted
// calls.
void CConvolver::PrepareImpulseResponse()
{
    worker.PullBlock(0);
    ConvolverSettings settings;
    if (!ReadSettings(worker.GetWorkerProperties(), settings) || !settings.irValue)
    {
        worker.RunPostedCalls();
        return;
    }
    // A value that offers no audio data gives null and still reaches the swap: the slots become
    // empty, the length 0 and the curves constant.
    const auto* ir = static_cast<const IAudioData*>(settings.irValue->GetInterface(AudioDataInterfaceId));
    const size_t slots = prepared.size();
    EngineSet engines(slots, nullptr);
    std::unique_ptr<Math::IFunction> waveform, spectrum;
    int64_t length = 0;
    if (ir)
    {
        SProcessedIR processed;
        if (!ProcessImpulseResponse(*ir, settings, taskRate, processed))
        {
            // The IR in use stays: a failed conversion must not silence the effect.
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "convolver: the impulse response could not be converted to %.0f Hz",
                                         settings.rateRatio * taskRate);
            worker.ClearWorkerVariations();
            worker.RunPostedCalls();
            return;
        }
        length = processed.length;
        auto& data = const_cast<IAudioData&>(*processed.data);
        const int irChannels = data.GetStreams().GetCount();
        int64_t maxLength = 0;
        for (size_t j = 0; j < slots && int(j) < irChannels; ++j)
        {
            const int64_t effective = std::min<int64_t>(EffectiveLength(data, int(j), length, 1e-10), 0x7fffffff);
            const int tail = TailBlockSize(taskBlockSize, effective);
            // The background kind is chosen when enough lies beyond the first 2 * tail samples.
            // With tail = 4096 and 48000 samples, 39808 >= 8192 selects it; with tail = 512 and
            // 1500 samples, 476 < 1024 does not.
            Engine* engine = effective - 2 * tail >= std::max(1024, 2 * tail) ? new CBgFFTConvolver : new Engine;
            IAudioStream* stream = data.GetStreams().GetAt(int(j));
            engine->Init(size_t(taskBlockSize), size_t(tail), stream->GetSamples(), size_t(effective),
                         size_t(std::max(stream->GetStride(), 1)));
            engines[j] = engine;
            maxLength = std::max(maxLength, effective);
        }
        // A mono IR serves the remaining slots through copies of the first engine. With two or
        // more IR channels, slots beyond them stay null.
        if (irChannels == 1 && slots > 0 && engines[0])
            for (size_t j = 1; j < slots; ++j)
            {
                // Of the same kind, so that every channel keeps its large stages off the block.
                const bool background = dynamic_cast<CBgFFTConvolver*>(engines[0]) != nullptr;
                engines[j] = background ? new CBgFFTConvolver : new Engine;
                *engines[j] = *engines[0];
            }

        if (irChannels > 0 && maxLength > 0)
        {
            int size = 2;
            while (size < maxLength && size < (1 << 30))
                size *= 2;
            std::vector<double> buffer(size_t(size), 0.0);
            for (int c = 0; c < irChannels; ++c)
            {
                IAudioStream* stream = data.GetStreams().GetAt(c);
                const float* s = stream->GetSamples();
                const size_t stride = size_t(stream->GetStride());
                // maxLength comes only from channels that have a slot, so a longer channel without
                // one is cut off there.
                const int64_t count = std::min<int64_t>({int64_t(stream->GetLength()), length, maxLength});
                for (int64_t i = 0; i < count; ++i)
                    buffer[size_t(i)] += double(s[size_t(i) * stride]) * (1.0 / irChannels);
            }
            Algorithm::CRealFFT fft(size);
            fft.Forward(buffer.data());
            // One value per bin up to 22000 Hz: size 4096 at 48000 Hz ends at bin 1877, so with
            // bin 0 there are 1878 points. At rates below 44000 Hz the bins end earlier and the
            // points above them stay 0.
            const int points = taskRate > 0.0 ? int(double(size) / taskRate * 22000.0 + 0.5) + 1 : 0;
            std::vector<double> values(size_t(std::max(points, 0)), 0.0);
            for (int i = 0; i < points && i <= size / 2; ++i)
                values[size_t(i)] = std::hypot(Algorithm::CRealFFT::Re(buffer.data(), size, i),
                                               Algorithm::CRealFFT::Im(buffer.data(), size, i));
            auto function = std::make_unique<SpectrumFunction>();
            function->GetTable().SetMin(0.0);
            function->GetTable().SetMax(22000.0);
            function->GetTable().SetValues(values.data(), points);
            spectrum = std::move(function);
        }
        auto curve = std::make_unique<CAudioDataCurve>();
        // The curve gets data of its own: the processed copy if there is one, otherwise a new
        // copy, because `ir` belongs to the property value.
        curve->SetData(processed.copy ? processed.copy.release() : new CAudioData(*ir));
        // The buffer can hold old samples past the trimmed length, so the curve needs the limit.
        curve->SetSamplesLimit(length);
        waveform = std::move(curve);
    }
    if (!waveform)
        waveform = std::make_unique<Math::CConstantFunction>(0.0);
    if (!spectrum)
        spectrum = std::make_unique<Math::CConstantFunction>(1.0);

    {
        // Engines, curves and length change together under this lock. Replaced objects are handed
        // to PostCall rather than deleted on the spot.
        Core::CLockScope guard(worker.GetPostedCallsLock());
        for (size_t j = 0; j < slots; ++j)
        {
            if (prepared[j])
                worker.PostCall(DeleteEngine, prepared[j]);
            prepared[j] = engines[j];
        }
        // The release store follows the engine pointers, so a thread that reads the new generation
        // with acquire order also sees them. The curves and the length are written later and rely
        // on the lock alone.
        publishedGeneration.store(++generation, std::memory_order_release);
        Math::IFunction* made[2] = {waveform.release(), spectrum.release()};
        for (int k = 0; k < 2; ++k)
        {
            if (pendingCurves[k])
                worker.PostCall(DeleteFunction, pendingCurves[k]);
            pendingCurves[k] = made[k];
        }
        preparedLength = length;
    }
    worker.ClearWorkerVariations();
    worker.RunPostedCalls();
}

} // namespace Velmo::Audio::DSP::Filters
