#pragma once

// Records the impulse response of the plug-in hosted in a slot into a WAV file in the user's
// documents folder ("IRCapture" + counter + ".wav"). It runs a duplicate of the slot's
// plug-in, made from the slot's saved state, so the playing instance is never touched.
//
// The slot action owns one, gives it its ids and connects it along with itself; executing the
// command performs one capture, synchronously, on the calling thread (the GUI thread for a
// menu command). A response that holds NaN or infinite samples, or that runs away past
// MaxResponseMagnitude, is refused: no file is written and the counter stays.
//
// Not copyable; one thread at a time. The capture counter is process-wide.

#include <cstdint>
#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velmo::Audio::PluginHost
{

enum class ECaptureResult
{
    Written,
    // No plug-in in the slot, or a state that could not be duplicated: nothing happened.
    NoPlugin,
    NotDuplicated,
    // The response (or the set-up) was unusable: NaN, infinite, running away, no rate.
    Refused,
    WriteFailed,
};

// Largest magnitude a captured sample may have (+80 dB); anything louder is a plug-in whose
// feedback ran away, not an impulse response.
inline constexpr float MaxResponseMagnitude = 1.0e4f;

// Captures the impulse response of `processor` (already initialised) at `sampleRate` in
// blocks of `maxBlockSize` samples (4096 when not above 0) and writes it as a 32-bit float
// WAV file to `path`. `message`, when given, receives the reason of a refusal or failure.
ECaptureResult CaptureImpulseResponse(Plugin::IAudioProcessor& processor, double sampleRate, int maxBlockSize,
                                      const char* path, std::string* message = nullptr);

class CCapturePluginAsImpulseAction : public AppEngine::CBaseCustomAction
{
public:
    CCapturePluginAsImpulseAction() = default;
    CCapturePluginAsImpulseAction(const CCapturePluginAsImpulseAction&) = delete;
    CCapturePluginAsImpulseAction& operator=(const CCapturePluginAsImpulseAction&) = delete;
    ~CCapturePluginAsImpulseAction() override = default;

    // Set by the owner before Connect. Empty rate and block-size ids take "dsp.sample_rate"
    // and "dsp.max_block_size".
    void SetIds(const char* pluginPropertyId, const char* sampleRateParamId, const char* maxBlockSizeParamId);

    // True when the plug-in property and the sample rate param were found; missing ids are
    // reported to the message log.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    // One capture; the outcome is kept for the owner to report.
    void Execute() override;

    ECaptureResult GetLastResult() const { return lastResult; }
    // The file of the last capture that was attempted ("" when none got that far) and the
    // reason when it did not succeed ("" after a success).
    const std::string& GetLastPath() const { return lastPath; }
    const std::string& GetLastMessage() const { return lastMessage; }

    // The number the next capture's file will carry (starts at 1 in each process).
    static uint32_t GetNextCaptureNumber();

private:
    ECaptureResult Capture();
    DSP::CAudioInitRecord MakeAudioInitRecord() const;

    std::string pluginPropertyId;
    std::string sampleRateParamId = "dsp.sample_rate";
    std::string maxBlockSizeParamId = "dsp.max_block_size";

    const DataModel::IConstCaptureCustomProperty* pluginProperty = nullptr;
    const DataModel::IConstCaptureParam* sampleRateParam = nullptr;
    const DataModel::IConstCaptureParam* maxBlockSizeParam = nullptr;
    const DataModel::IConstCaptureParam* connectedInputsParam = nullptr;
    const DataModel::IConstCaptureParam* connectedOutputsParam = nullptr;
    const DataModel::IConstCaptureParam* inputBussesParam = nullptr;
    const DataModel::IConstCaptureParam* outputBussesParam = nullptr;
    const Runtime::INamedObjectsFactory* global = nullptr;

    ECaptureResult lastResult = ECaptureResult::NoPlugin;
    std::string lastPath;
    std::string lastMessage;
};

} // namespace Velmo::Audio::PluginHost
