#pragma once

// What a host on this platform needs to show an instance's editor: the module keeps its own
// window layer, so the host cannot hand it a window of its own. The parameters object answers
// the custom data request EditorHostID with the address of this table; the host calls its
// functions on its GUI thread, each with the parameters object. The editor opens in a
// borderless top-level window of the module's layer at the screen's top left corner, so
// points in the editor are screen points too.

#include <cstdint>

#include "Platform/AAX/AAXTypes.h"

namespace VelmoExt::AAXPlugin
{

// The address of SEditorHostServices (8 bytes).
constexpr AAX_CTypeID EditorHostID = AAX_FourCC("vedh");

extern "C" {
struct SEditorHostServices
{
    uint32_t version; // 3
    // Opens the instance's editor at `scale` (1.0 = 100 %); false when it has no skin to show.
    bool (*open)(void* parameters, double scale);
    void (*close)(void* parameters);
    // The editor window's size; false while it is closed.
    bool (*getSize)(void* parameters, int* width, int* height);
    // Runs the module's GUI messages and timers for `milliseconds` (0: only what waits now).
    // With the virtual clock on, time is the layer's test clock and passes at once.
    void (*run)(uint32_t milliseconds);
    void (*setVirtualClock)(bool enabled);
    // Paints the editor window and writes it as PNG.
    bool (*writePNG)(void* parameters, const char* path);
    // Moves the mouse to a screen point, then presses (1) or releases (0) the left button, or
    // leaves it (-1); from version 2 on, presses (2) or releases (3) the right button.
    void (*mouse)(int x, int y, int press);
    // Shows the module's windows on the X display ($DISPLAY); false without one.
    bool (*startDisplay)();
    void (*stopDisplay)();
    // Whether the editor window is still open (a user may close it on the display).
    bool (*isOpen)(void* parameters);
    // Version 2. The next pop-up menu of the module is answered as a user choosing the item at
    // `path` (positions from the menu down through its sub-menus, `depth` of them); later menus,
    // and every menu with a depth of 0, are dismissed. The labels of the last menu shown are
    // copied to `shown` (UTF-8) when not null; it must stay valid until the next call.
    void (*answerMenu)(const int* path, int depth, char* shown, uint32_t shownSize);
    // Version 3. Sleeps until the module's GUI has messages or a timer due, or `milliseconds`
    // pass (0xFFFFFFFF: no limit); true when there is something for `run`. The only way a
    // host needs to wait between its turns: no polling.
    bool (*wait)(uint32_t milliseconds);
    // From any thread: ends a `wait` of the GUI thread at once; with `quit`, the modal
    // elements a user has open there (menus, dialogs) are also dismissed, as when the
    // program is asked to end.
    void (*wake)(bool quit);
};
}

// The table of this module.
const SEditorHostServices* GetEditorHostServices();

} // namespace VelmoExt::AAXPlugin
