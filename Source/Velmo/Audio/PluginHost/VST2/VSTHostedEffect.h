#pragma once

// What the host callback asks of an open effect's adapter. The adapter stores this interface
// in resvd1 of its effect, so the callback reaches it without knowing the adapter class.

namespace Velmo::Audio::VSTHost
{
class CVSTAudioProcessor;

class IVSTHostedEffect
{
public:
    // False before effOpen returned and after close.
    virtual bool IsOpen() const = 0;
    virtual CVSTAudioProcessor& GetVSTProcessor() = 0;
    // The plug-in resizes its window, or tells that it will do so.
    virtual void OnSizeWindow(int width, int height) = 0;
    virtual void OnSizeWindowSupported() = 0;

protected:
    ~IVSTHostedEffect() = default;
};
} // namespace Velmo::Audio::VSTHost
