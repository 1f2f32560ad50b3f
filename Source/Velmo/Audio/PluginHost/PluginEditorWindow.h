#pragma once

// The floating top-level window in which a hosted plug-in shows its own editor. The window
// does not own the editor (the hosted plug-in does): it opens it inside its native window,
// keeps its client area at the editor's size (in the editor's pixels, at the window's DPI),
// idles it every 50 ms on its own timer provider, forwards key presses to the owner widget,
// and closes the editor when its native window goes or the editor is detached. Hiding the
// window means destroying its native window; the window object stays with the slot.
// An editor that hangs in an idle call, or destroys the window it made inside ours, is closed
// and let go (with a log line naming the plug-in); the window stays, empty. An idle call is
// judged by the time the machine gave the GUI thread, not by the time a busy machine took.
//
// Threads: the GUI thread that owns the window, for every call and for the idle timer. DPI
// awareness switches affect the calling thread only and are restored before returning.
// Not copyable.

#include <cstdint>
#include <memory>
#include <string>

#include "Velmo/Core/Command.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/FrameWindow.h"

namespace Velmo::Audio::Plugin
{
class IPluginEditor;
}
namespace Velmo::DataModel::Objects
{
class IConstProductInfo;
}
namespace Velmo::GUI
{
class IWidget;
}

namespace Velmo::Audio::PluginHost
{

class CPluginEditorWindow : public GUI::CFrameWindow
{
public:
    // Creation flags of the native window: close button, system menu with a minimize box,
    // overlapped, with a border, not resizable.
    static constexpr int CreationFlags = 35;
    static constexpr int IdlePeriodMs = 50;
    // An idle call that takes longer than this has hung the GUI thread (40 idle periods
    // without a redraw anywhere in the host); a slow but working call (a first GL context, a
    // font cache) stays well below it.
    static constexpr unsigned IdleHangLimitMs = 2000;

    // What the machine gave a thread so far, from the scheduler's statistics: time on a CPU and
    // time runnable but waiting for one. Not known where they cannot be read.
    struct SThreadTimes
    {
        uint64_t onCpuNs = 0;
        uint64_t waitedNs = 0;
        bool known = false;
    };
    // The part of an idle call of `wallMs` that counts towards the hang limit, from the GUI
    // thread's times before and after it.
    static unsigned CountedIdleMs(unsigned wallMs, const SThreadTimes& before, const SThreadTimes& after);

    // `ownerWidget` (may be null) is the skin widget that keys are forwarded to; it must
    // outlive the window or be replaced through OpenEditor first. Tests shorten the hang limit.
    explicit CPluginEditorWindow(GUI::IWidget* ownerWidget, unsigned hangLimitMs = IdleHangLimitMs);
    // Removes the size listener from the editor and closes it, then the native window goes.
    ~CPluginEditorWindow() override;
    CPluginEditorWindow(const CPluginEditorWindow&) = delete;
    CPluginEditorWindow& operator=(const CPluginEditorWindow&) = delete;

    // Detaches the current editor (destroying the native window, which closes it), then
    // attaches `editor` and opens it in a new native window owned by `parent`. The window is
    // kept hidden while it is created and then gets back its shown state. With `dpiUnaware`
    // the window is made under the unaware DPI context, so the system scales the editor.
    // False for a null editor (which leaves no native window) or when the native window
    // could not be made; an editor that fails to open leaves the window empty.
    bool AttachEditor(Plugin::IPluginEditor* editor, const DataModel::Objects::IConstProductInfo* titleSource,
                      Win32::HWND parent, bool dpiUnaware);
    // Detaches the current editor; then, unless the owner widget exists without a top-level
    // native window (its skin is not on screen), attaches `editor` owned by that top-level
    // window (no owner without a widget). The owner widget becomes the key target.
    void OpenEditor(Plugin::IPluginEditor* editor, const DataModel::Objects::IConstProductInfo* titleSource,
                    GUI::IWidget* ownerWidget, bool dpiUnaware);
    // The title becomes prefix + name when the prefix changed.
    void SetTitlePrefix(const char* prefix);
    // Sets the client area to the editor's size when the native window exists and differs;
    // position, z-order and activation stay.
    void FitToEditor();
    // Puts the window beside its owner's window (to its right, else to its left, inside the
    // screen), the first time only: where the user or a position moved it later stays. A
    // window without native window or owner stays where it is.
    void PlaceBesideOwner();
    // The editor's size changed: FitToEditor under the window's DPI awareness context.
    void OnEditorSizeChanged();
    // The editor's idle work, when one is attached; an idle call that took longer than the
    // hang limit closes and lets go of the editor. What counts is the time on the layer's
    // clock less the time the thread waited for a CPU, and while the machine is evidently
    // overloaded only the thread's time on a CPU.
    void OnIdleTimer();

    Plugin::IPluginEditor* GetEditor() const { return editor; }
    const std::string& GetName() const { return name; }

    bool Create(Win32::HWND parent) override;
    GUI::IWidgetEventsTarget& GetWidgetEventsTarget() override { return events; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return keys; }

protected:
    // WM_DPICHANGED and WM_MOVE keep the client area at the editor's size. WM_PARENTNOTIFY
    // (WM_DESTROY) of a native window the editor made inside ours and destroyed itself closes
    // and lets go of the editor; the window stays.
    void DispatchEvent(GUI::INativeEvent& event) override;

private:
    // Creation opens the editor and starts the idle timer; destruction closes the editor and
    // stops the timer. Size, move and enable events keep the window's default handling.
    class CWindowEvents : public GUI::CWidgetEventsTarget
    {
    public:
        explicit CWindowEvents(CPluginEditorWindow& window)
            : CWidgetEventsTarget(&window.eventsHandler), window(window)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;
        // Stops and deletes the idle timer command, when there is one.
        void StopIdleTimer();

        CPluginEditorWindow& window;
        std::unique_ptr<Core::TCommand<CPluginEditorWindow>> idleTimer;
    };

    // Key presses and releases go on to the owner widget's native window. A key the owner
    // sends back is forwarded once more at most: each kind drops the event while two
    // forwards of its own kind are running.
    class CWindowKeyEvents : public GUI::CKeyboardTarget
    {
    public:
        explicit CWindowKeyEvents(CPluginEditorWindow& window)
            : CKeyboardTarget(&window.keyboardTarget), window(window)
        {
        }
        void OnKeyDown(const GUI::IKeyEvent& event) override;
        void OnKeyUp(const GUI::IKeyEvent& event) override;
        // Every key while there is an owner widget; else the default answer.
        bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;

        CPluginEditorWindow& window;
        GUI::IWidget* ownerWidget = nullptr;
        int keyDownDepth = 0;
        int keyUpDepth = 0;

    private:
        void Forward(const GUI::IKeyEvent& event, int& depth);
    };

    // Removes the size listener, then destroys the native window (which closes the editor)
    // or, without one, closes the editor; forgets it.
    void DetachEditor();
    // Client area of `width` x `height` device pixels at `dpi`; keeps position and z-order.
    void SetClientSize(int width, int height, unsigned dpi);
    void UpdateTitle();
    // Closes the editor that failed (`what` says how, for the log), stops its idle calls and
    // forgets it; the native window stays.
    void AbandonEditor(const char* what);

    Plugin::IPluginEditor* editor = nullptr;
    Core::TCommand<CPluginEditorWindow> sizeListener{this, &CPluginEditorWindow::OnEditorSizeChanged};
    CWindowEvents events{*this};
    CWindowKeyEvents keys{*this};
    std::string titlePrefix;
    std::string name;
    int resizeDepth = 0;
    const unsigned idleHangLimitMs;
    bool placedBesideOwner = false;
};

} // namespace Velmo::Audio::PluginHost
