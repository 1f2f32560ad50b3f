#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmo::Tests
{

// Plays a user in front of an X display, as a person would: only through the server, with
// synthetic device input (XTEST) for the mouse and keyboard, and reads the screen back
// (XGetImage) for screenshots. Each input step is synced and followed by a short pause so
// that the program under test sees the steps one by one. Not copyable.
class CXDriver
{
public:
    explicit CXDriver(const std::string& displayName);
    CXDriver(const CXDriver&) = delete;
    CXDriver& operator=(const CXDriver&) = delete;
    ~CXDriver();

    // False without a connection or without the XTEST extension (GetProblem says which).
    bool IsReady() const { return display != nullptr && problem.empty(); }
    const std::string& GetProblem() const { return problem; }

    struct SWindow
    {
        Window window = 0;
        int x = 0, y = 0; // of its inside, on the screen
        int width = 0, height = 0;
        bool overrideRedirect = false;
        // Framed by a window manager: its top-level ancestor is not the window itself.
        bool framed = false;
    };
    // The viewable windows whose inside measures `width` x `height`, anywhere below the root.
    std::vector<SWindow> FindWindows(int width, int height);
    // The first such window within `seconds`; false when none showed.
    bool WaitForWindow(int width, int height, double seconds, SWindow& found);
    // The viewable top-level windows (children of the root, or windows a manager framed).
    std::vector<SWindow> TopLevelWindows();
    // Whether a window manager has announced itself on the root window (EWMH).
    bool HasWindowManager();
    // The top-level window (a child of the root: a manager's frame, or the window itself)
    // that holds `window`; 0 when it is gone.
    Window TopLevelOf(Window window);
    // The program's own window in a top-level one: the window itself or the shallowest one
    // below it that names its class (WM_CLASS), as a window manager finds it; 0 when none.
    Window ClientOf(Window top);
    // Where a window's inside starts on the screen; false when it is gone.
    bool PlaceOf(Window window, int& x, int& y);
    // Its place and size.
    bool GeometryOf(Window window, int& x, int& y, int& width, int& height);
    // The size a client's size hints (WM_NORMAL_HINTS) fix it at; false when they fix none.
    bool FixedSizeOf(Window client, int& width, int& height);
    // The window named by a client's WM_TRANSIENT_FOR, or 0.
    Window TransientFor(Window client);
    // The window that has the keyboard; 0 when none has it or it follows the pointer.
    Window KeyboardFocus();

    void MoveTo(int x, int y);
    // Button 1 left, 3 right.
    void Click(int x, int y, int button = 1);
    // Pressed at the start, moved in steps, released at the end. `begun`, when given, runs
    // after the first step (a caller waits there until the program shows the drag begun: a
    // window manager may hold the press until then, see the .cpp).
    void Drag(int fromX, int fromY, int toX, int toY, int button = 1, const std::function<void()>& begun = {});
    // One key (an X keysym) pressed and released, with modifiers (keysyms) held around it as
    // a typist holds them. `whileHeld`, when given, runs after the key's release and before the
    // modifiers' (a slow program reads the modifiers as they are when it handles the key: a
    // caller waits there until the key has shown its effect).
    void Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {},
             const std::function<void()>& whileHeld = {});
    // Printable ASCII text, with Shift where the keyboard map needs it.
    void Type(const std::string& text);
    void Pause(int milliseconds);
    // While on, input steps go out back to back (neither synced nor paused after each), as a
    // fast typist's do before the program has handled the step before.
    void Hurry(bool on)
    {
        hurried = on;
        if (!on)
            Settle();
    }
    // Asks a window to close as a window manager's close box does (WM_DELETE_WINDOW).
    void RequestClose(Window window);

    // The screen's pixels in a rectangle (0xAARRGGBB, rows top-down); empty on failure.
    std::vector<uint32_t> Grab(int x, int y, int width, int height);
    // The same rectangle written as a PNG file.
    bool Screenshot(const std::string& path, int x, int y, int width, int height);

private:
    void KeyCode(unsigned long keysym, bool down);
    void Settle();

    Display* display = nullptr;
    std::string problem;
    bool hurried = false;
};

// The share of pixels that differ between two grabs of the same size (1 when sizes differ).
double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// Where two grabs `width` pixels wide differ: "x,y wxh" of the smallest rectangle holding every
// changed pixel, "nothing" when none did, "sizes differ" when the grabs do.
std::string ChangedRegion(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width);

} // namespace Velmo::Tests
