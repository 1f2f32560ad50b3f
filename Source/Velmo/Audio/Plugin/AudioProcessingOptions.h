#pragma once

namespace Velmo::Audio::Plugin
{

// Per-plug-in overrides of what the hosted processor reports about itself.
class IAudioProcessingOptions
{
public:
    static constexpr char InterfaceId[] = "{CCD5643C-6A94-401C-97AB-8FDC61E96F56}";
    static constexpr char InterfaceName[] = "Audio::Plugin::IAudioProcessingOptions";

    virtual void SetInfiniteTail(bool infiniteTail) = 0;
    virtual bool HasInfiniteTail() const = 0;
    // Latency in samples; negative = take the processor's own figure.
    virtual void SetLatency(int latency) = 0;
    virtual int GetLatency() const = 0;
    virtual ~IAudioProcessingOptions() = default;
};

} // namespace Velmo::Audio::Plugin
