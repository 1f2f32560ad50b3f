#pragma once

// The editor of a hosted VST 2 effect (effFlagsHasEditor) as the framework's plug-in editor:
// it opens the effect's editor inside a window of ours, drives its idle calls and follows its
// size. On Linux the effect is given the native X11 window of that window (from the window
// layer's presenter), so without a display the editor cannot open.
//
// Threads: every call on the GUI thread that owns the parent window; the effect's size
// requests arrive on it too (one sent from the audio thread waits there for the next idle
// call). Owned by the plug-in adapter. Not copyable.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/VST2/NewLibrariesKept.h"
#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Audio::VSTHost
{

class CVSTEditorAdapter : public virtual Plugin::IPluginEditor
{
public:
    explicit CVSTEditorAdapter(Platform::VST2::AEffect* effect) : effect(effect) {}
    CVSTEditorAdapter(const CVSTEditorAdapter&) = delete;
    CVSTEditorAdapter& operator=(const CVSTEditorAdapter&) = delete;
    ~CVSTEditorAdapter() override { Close(); }

    // Closes a previous editor, then opens the effect's editor in the native window of
    // `parentWindow`; false (nothing sent) when that window has no native window.
    bool Open(Win32::HWND parentWindow) override;
    // effEditClose when open; the size becomes 0 x 0.
    void Close() override;
    bool SetScaleFactor(double) override { return false; }
    // effIdle, effEditIdle, and the editor's rectangle while the size is polled.
    void Idle() override;
    Core::C2DSize GetSize() const override { return Core::C2DSize(width, height); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }

    // The effect sizes its window itself (it asked for "sizeWindow" or sent a size).
    void StopPolling() { pollSizeOnIdle = false; }
    bool PollsSizeOnIdle() const { return pollSizeOnIdle; }
    // audioMasterSizeWindow: the new size, under the parent window's DPI awareness.
    void SetSize(int newWidth, int newHeight);
    // audioMasterSizeWindow from the audio thread: the size is taken at the next Idle, on
    // the editor's thread (listeners of the size event resize windows).
    void RequestSize(int newWidth, int newHeight)
    {
        pendingSize.store((std::uint64_t(std::uint32_t(newWidth)) << 32) | std::uint32_t(newHeight) | PendingBit);
    }
    Win32::HWND GetParentWindow() const { return parent; }

private:
    void UpdateSize(int newWidth, int newHeight);
    // The effect's editor rectangle into the size; nothing when it gives none.
    void ReadRectangle();

    Platform::VST2::AEffect* effect;
    static constexpr std::uint64_t PendingBit = std::uint64_t(1) << 31;
    std::atomic<bool> pollSizeOnIdle{true};
    // Width in the high word, height in the low 31 bits, PendingBit while a size waits.
    std::atomic<std::uint64_t> pendingSize{0};
    int width = 0;
    int height = 0;
    Win32::HWND parent = nullptr;
    // What the editor loads while it is open (a GL driver, on opening or on a first idle call)
    // is kept loaded for good in tsan builds: see NewLibrariesKept.h.
    std::unique_ptr<Platform::VST2::CNewLibrariesKept> editorLibraries;
    Core::CEventProvider sizeChanged;
};

} // namespace Velmo::Audio::VSTHost
