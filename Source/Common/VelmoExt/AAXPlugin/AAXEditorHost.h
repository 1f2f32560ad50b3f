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
    uint32_t version; // 4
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
    // Version 3. Queues an answer for a modal element other than a menu, as a user would give
    // it: a message box (kind 0) with the button `choice`, a file open (2) or save (3) dialog
    // with `path`, a colour dialog (5) with the colour `choice` (0x00BBGGRR), a modal window
    // (6) by choosing item `choice` of its list, if it has one, and pressing OK, with the keys a
    // person would press (a window that does not take them is dismissed). Each element takes
    // the first queued answer when it is of its kind, and is dismissed otherwise; a kind of -1
    // empties the queue. The text of the last such element shown is copied to `shown` (UTF-8)
    // when not null; it must stay valid until the next call. Menus keep the answer of answerMenu.
    void (*answerModal)(int kind, int choice, const char* path, char* shown, uint32_t shownSize);
    // Version 3. What a click at a screen point of the editor (or another skin window of the
    // module, a slot's generic editor) reaches, copied to `out` (UTF-8):
    // "<kind> <parameter id>" for a control of one of the instance's parameters (kind knob,
    // slider, button, switch, list, number or pad; the id "dsp.input<n>", n counted from 0 = bypass in the
    // host's order), "edit <left>,<top>" for a text box (its screen corner), the kind alone for
    // another control ("action", "other" for any other element that takes the mouse), "" where the click reaches the
    // editor's background (a right click there opens its menu). False while it is closed.
    bool (*controlAt)(void* parameters, int x, int y, char* out, uint32_t outSize);
    // Version 3. Types UTF-8 text on the keyboard into the window that has the focus; a '\n'
    // presses and releases Enter.
    void (*type)(const char* text);
    // Version 3. The client area, in screen points, of the first shown top-level window of the
    // module whose title contains `title` (a slot's plug-in editor, a dialog); false when none.
    bool (*findWindow)(const char* title, int* x, int* y, int* width, int* height);
    // Version 4. Sleeps until the module's GUI has messages or a timer due, or `milliseconds`
    // pass (0xFFFFFFFF: no limit); true when there is something for `run`. The only way a
    // host needs to wait between its turns: no polling.
    bool (*wait)(uint32_t milliseconds);
    // Version 4. From any thread: ends a `wait` of the GUI thread at once; with `quit`, the modal
    // elements a user has open there (menus, dialogs) are also dismissed, as when the
    // program is asked to end: also those that messages already queued open later. The request
    // then stands until the editors close (`run` comes back at once, `wait` does not sleep).
    void (*wake)(bool quit);
};
}

// The table of this module.
const SEditorHostServices* GetEditorHostServices();

} // namespace VelmoExt::AAXPlugin
