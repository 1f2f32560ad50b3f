#pragma once

// The editor view of a hosted VST 3 plug-in (its IPlugView) as the framework's plug-in
// editor, and the view's frame towards the plug-in: it attaches the view to the native X11
// window of a window of ours ("X11EmbedWindowID"), follows the view's size and the plug-in's
// resize requests, and offers the Linux run loop through the frame, so that the editor's
// timers and file descriptors are served on the GUI thread.
//
// Reference counted (starts at 1, deleted at the last release); made once per plug-in at
// load time, closed and released by the plug-in adapter before the plug-in is terminated.
// Threads: every call on the GUI thread that owns the parent window.

#include <memory>

#include "Platform/VST2/NewLibrariesKept.h"
#include "Platform/VST3/RefCounted.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Core/EventProvider.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

class CVST3RunLoop;

class CVST3EditorAdapter : public Steinberg::IPlugFrame,
                           public Platform::VST3::CRefCounted,
                           public virtual Plugin::IPluginEditor
{
public:
    static constexpr char ClassName[] = "CVST3EditorAdapter";

    // Takes a reference to the view and becomes its frame.
    explicit CVST3EditorAdapter(Steinberg::IPlugView* view);
    ~CVST3EditorAdapter() override;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    // The plug-in's request for a new size of `view` (this adapter's view only).
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // Attaches the view to the native window of `parentWindow`; false when the view cannot
    // embed in an X11 window, the window has no native window, or attaching failed (then
    // nothing stays attached).
    bool Open(Win32::HWND parentWindow) override;
    // Detaches the view when attached; the size becomes (0, 0).
    void Close() override;
    bool SetScaleFactor(double) override { return false; }
    void Idle() override {}
    Core::C2DSize GetSize() const override { return Core::C2DSize(width, height); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }

    Win32::HWND GetParentWindow() const { return parent; }
    CVST3RunLoop& GetRunLoop() { return *runLoop; }

private:
    void UpdateSize(int newWidth, int newHeight);
    void ReadViewSize();

    Platform::VST3::TPtr<Steinberg::IPlugView> view;
    Platform::VST3::TPtr<CVST3RunLoop> runLoop;
    Win32::HWND parent = nullptr;
    // What the editor loads while it is open (a GL driver, on attaching or on a first timer
    // call) is kept loaded for good in tsan builds: see NewLibrariesKept.h.
    std::unique_ptr<Platform::VST2::CNewLibrariesKept> editorLibraries;
    int width = 0;
    int height = 0;
    Core::CEventProvider sizeChanged;
};

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
