#pragma once

// The presenter behind X11Presenter.h, shared by its sources: X11Presenter.cpp (start, stop,
// the layer's notices, painting, grabs), X11PresenterWindows.cpp (the X windows that show the
// layer's windows) and X11PresenterInput.cpp (display events turned into the layer's input).
// Threads: the reader thread translates and delivers events; the layer's threads tell changes
// and paints; `mutex` (through CDisplayLock) guards the maps and the display connection.

#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/LayerView.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>

namespace Velmo::Platform::X11::Detail
{
using namespace Velmo::Win32;

// A presenter's log line (printf format), to the sink SetLogSink installed, else stderr.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The name of the module this code is part of, without its folder and extension
// ("QXGainhall" for QXGainhall.so), as the class of its windows; "Velmo" when it is unknown.
std::string ModuleClassName();

// A layer window shown by an X window.
struct Shown
{
    ::Window window = 0;
    bool child = false;
    HWND root = nullptr;
    bool mapped = false;
    // Framed by the window manager (not override-redirect).
    bool managed = false;
    // A managed window the user may size (a sizing frame).
    bool resizable = false;
    HWND owner = nullptr;
    // WM_TRANSIENT_FOR names the owner's X window.
    bool ownerShown = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string title;
    // Inside a window manager's frame (told by the display's reparent notices, in their order).
    bool framed = false;
    // Positions of move requests not yet confirmed, as requestedSizes.
    std::deque<std::pair<int, int>> requestedPositions;
    // Places the window had before those requests: until the manager answers them, a notice of
    // one of these is older than the requests (an answer to an earlier one, a pointer event from
    // before the manager moved the window).
    std::deque<std::pair<int, int>> passedPositions;
    // The request serial of the layer's last move: events the server made before it tell an
    // older place.
    unsigned long moveSerial = 0;
    // Sizes of the geometry requests not yet confirmed, in order: a configure event with one
    // of them is our own request coming back, not a size given by the display.
    std::deque<std::pair<int, int>> requestedSizes;
    // The pixels last put, for exposures (top-level windows).
    std::vector<uint32_t> pixels;
    int pixelWidth = 0, pixelHeight = 0;
};

// One display input event, turned into layer calls once the presenter's lock is let go.
struct Input
{
    enum Kind
    {
        Move,
        Button,
        Wheel,
        Key,
        Character,
        Leave,
        Focus,
        Unfocus,
        Close,
        Resize,
        // The display placed the window elsewhere (a window manager's frame, the user).
        Moved,
        // A window of another client (a plug-in editor's) inside ours was destroyed.
        ChildGone,
        // A managed window was mapped.
        Shown
    } kind;
    HWND hwnd;
    int x = 0, y = 0;
    int value = 0;
    bool down = false;
    ::Window foreign = 0;
    ::Time time = 0; // a button's: when the display says it happened
};

// One per process, made by StartPresenter; not copyable.
class CX11Presenter final : public IWindowPresenter
{
public:
    explicit CX11Presenter(::Display* display);
    ~CX11Presenter() override;
    void Start();

    // Ends the reader; the calling thread serves messages sent to it meanwhile, since the
    // reader may be waiting for it in a sent message.
    void Stop();
    std::uintptr_t XWindowOf(HWND hwnd);
    void WindowChanged(HWND hwnd) override;
    void WindowDestroyed(HWND hwnd) override;

    // Puts what changed on the display: the painted window's part of its root's backing
    // store, or the whole root when the kept copy does not match the root's size. Pixels
    // that equal the kept copy are not sent again.
    void WindowPainted(HWND hwnd) override { Present(hwnd, nullptr); }
    void WindowAreaPainted(HWND hwnd, const RECT& area) override { Present(hwnd, &area); }
    void Present(HWND hwnd, const RECT* area);

    // The layer's pop-ups (menus, lists) ask through its presenter interface.
    bool GrabInputFor(HWND hwnd) override { return Grab(hwnd); }
    bool GrabKeyboardFor(HWND hwnd) override;
    void ReleaseInputGrab() override { Ungrab(); }
    std::uintptr_t GetNativeWindow(HWND hwnd) override;
    bool Grab(HWND hwnd);
    void Ungrab();
    CX11Presenter(const CX11Presenter&) = delete;
    CX11Presenter& operator=(const CX11Presenter&) = delete;

private:
    void UngrabLocked();
    void ApplyDisplayFigures();

    // Answers whether the window was raised.
    bool SyncTopLevelLocked(HWND hwnd, const LayerView& view, bool top);

    // What a window manager offers on the frame (the Motif hints that managers read): a window
    // of fixed size is neither resized nor maximized, and only windows with those boxes get them.
    void SetFunctionHintsLocked(::Window window, const LayerView& view);

    // Where the layer put the window, and for a window of fixed size that size as its least
    // and greatest.
    void SetSizeHintsLocked(Shown& shown, const LayerView& view);
    void SyncChildLocked(HWND hwnd, const LayerView& view);

    // Puts a rectangle of the kept pixels (all of them by default) on the window.
    void PutPixelsLocked(Shown& shown, int x = 0, int y = 0, int width = -1, int height = -1);
    void WakeReader();

    // The presenter's lock for work on the display. Any request may make Xlib read the
    // connection and queue the events that came with it, after which the socket no longer
    // wakes the reader (which waits on it without the lock): so whoever leaves events queued
    // wakes the reader through its pipe.
    class CDisplayLock
    {
    public:
        explicit CDisplayLock(CX11Presenter& presenter) : presenter(presenter), lock(presenter.mutex) {}
        ~CDisplayLock()
        {
            if (lock.owns_lock() && XEventsQueued(presenter.display, QueuedAfterReading) > 0)
                presenter.WakeReader();
        }
        void unlock()
        {
            if (XEventsQueued(presenter.display, QueuedAfterReading) > 0)
                presenter.WakeReader();
            lock.unlock();
        }
        CDisplayLock(const CDisplayLock&) = delete;
        CDisplayLock& operator=(const CDisplayLock&) = delete;

    private:
        CX11Presenter& presenter;
        std::unique_lock<std::mutex> lock;
    };
    HWND FindLocked(::Window window) const;

    // Follows where a managed window really is: inside a window manager's frame the server
    // reports positions relative to the frame, the manager sends the real ones (ICCCM's
    // synthetic configure events); the layer's own moves come back and change nothing.
    void TrackPositionLocked(HWND hwnd, Shown& shown, const XConfigureEvent& configure, std::vector<Input>& inputs);

    // A place on the screen the display told for a managed window: the layer hears of it when
    // it is news, neither its own request coming back nor a place from before its requests.
    void FollowPlaceLocked(HWND hwnd, Shown& shown, int x, int y, std::vector<Input>& inputs);

    // Whether request serial `serial` came before `than` (serials wrap round).
    static bool Older(unsigned long serial, unsigned long than) { return long(serial - than) < 0; }

    // A pointer event tells where its managed window really is; the layer hears of a place it
    // has not learnt yet before the pointer is placed through it.
    void FollowPointerOriginLocked(HWND hwnd, Shown& shown, unsigned long serial, int x, int y, std::vector<Input>& inputs);

    // Turns one X event into input for the layer (presenter's lock held).
    void TranslateLocked(XEvent& event, std::vector<Input>& inputs);
    static void TranslateKey(XKeyEvent& key, HWND hwnd, std::vector<Input>& inputs);

    // The enabled window that stands for a disabled one: the last enabled one down its chain
    // of shown owned windows (a dialog, a box over the dialog); null when there is none.
    HWND ModalStandIn(HWND hwnd);

    // Whether `window` is owned by `owner`, directly or down a chain of owners.
    static bool IsOwnedBy(HWND window, HWND owner);

    // Brings a window to the front of the layer and gives its X window the keyboard (with
    // `yieldToPress`, only when no press came after: see GiveKeyboard).
    void FocusOnDisplay(HWND hwnd, bool yieldToPress = false);
    bool IsManaged(HWND hwnd);

    // Gives a shown managed window the display's keyboard. With `yieldToPress` it does not
    // when a mouse press the display made meanwhile waits to be read: a late notice (the
    // reader waited for a busy window thread) must not take the keyboard from the window the
    // person has clicked since, which would end that click half-way. `pressTime` is the
    // display's time of the press that asks for it (0: now): the display then ignores the
    // request when the keyboard moved since (a window manager gave it to a window clicked
    // later), and a late click does not take it back.
    void GiveKeyboard(HWND hwnd, bool yieldToPress = false, ::Time pressTime = 0);
    // Whether a press of a mouse button waits in the display's queue, after all that the
    // server made so far has been read (presenter's lock held).
    bool PressWaitsLocked();
    // Whether `input` is the display taking the keyboard from a modal window for the window it
    // disables (`next`, a window manager's click on that one): the modal window keeps it in the
    // layer, since it gets it back at once, and no key typed meanwhile is lost.
    bool KeepsKeyboard(const Input& input, const Input* next);
    // The layer's keyboard goes back into `hwnd`, to the control that had it when the display
    // took it away (else to the window itself), unless it is there already.
    void RestoreFocus(HWND hwnd);
    // Turns one input into layer calls; `pressFollows`: a press comes later in its batch.
    void Deliver(const Input& input, bool pressFollows);
    void ReadEvents();

    ::Display* display;
    int screen = 0;
    ::Window root = 0;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom netWmName = 0;
    Atom motifWmHints = 0;
    Atom utf8String = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::unordered_map<HWND, Shown> windows;
    std::unordered_map<::Window, HWND> byX;
    // Windows destroyed while presented (handles are never used again).
    std::unordered_set<HWND> gone;
    // Our child X windows destroyed and not yet reported back by the display.
    std::unordered_set<::Window> destroyedChildren;
    // The layer's focus a window had when the display took the keyboard away (reader thread).
    std::unordered_map<HWND, HWND> lostFocus;
    // Pointer and keyboard grabbed for a pop-up (GrabInputFor).
    bool grabbed = false;
    // The pop-up the keyboard was grabbed for on the root window before it showed
    // (GrabKeyboardFor): the keys that come for the root are its own.
    HWND keyboardFor = nullptr;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> readerDone{false};
};
} // namespace Velmo::Platform::X11::Detail
