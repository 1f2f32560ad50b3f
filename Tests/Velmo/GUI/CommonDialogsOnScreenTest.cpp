// The file, folder and colour dialogs shown on an X display and answered with real pointer
// and keyboard input.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ColorDialog.h"
#include "Platform/Win32/CommonDialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalForms.h"
#include "Win32TestHelpers.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include "OnScreenUser.h"

namespace Velmo::Tests
{
namespace
{
namespace fs = std::filesystem;

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// A folder with "a.so", "b.txt", "plugins/X.so" and the bundle "Comp.vst3/", and an owner
// window to open dialogs over.
class DialogsOnScreen : public OnScreenTest
{
protected:
    void SetUp() override
    {
        OnScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        char pattern[] = "/tmp/velmo-dialogs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "plugins");
        fs::create_directories(folder / "Comp.vst3" / "Contents");
        for (const char* name : {"a.so", "b.txt", "plugins/X.so"})
            std::ofstream(folder / name) << "x";
        owner = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{60, 60, 760, 620});
        ASSERT_TRUE(PumpUntil([&] { return Platform::X11::GetXWindow(owner) != 0; }));
        ownerX = Platform::X11::GetXWindow(owner);
    }

    void TearDown() override
    {
        if (IsWindow(owner))
            DestroyWindow(owner);
        if (!folder.empty())
            fs::remove_all(folder);
        OnScreenTest::TearDown();
    }

    // The dialog once it is on screen, with the pointer moved over it (keys go where it is).
    ScreenRect WaitForDialog(CScreenUser& user)
    {
        ScreenRect dialog;
        user.WaitFor([&] {
            for (const ScreenRect& window : user.Managed())
                if (window.window != ownerX && window.width > 100)
                    dialog = window;
            return dialog.window != 0;
        });
        if (dialog.window)
            user.MoveTo(dialog.x + 20, dialog.y + 8);
        return dialog;
    }

    // Runs an open or save dialog over the owner, filters "Plug-ins (*.so)", "Bundles (*.vst3)"
    // and "All files".
    BOOL RunFileDialog(bool save, const std::function<void(CScreenUser&)>& script, std::string& chosen,
                       DWORD flags = OFN_FILEMUSTEXIST)
    {
        std::u16string initial = fs::path(folder).u16string();
        WCHAR file[512] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = u"Plug-ins (*.so)\0*.so\0Bundles (*.vst3)\0*.vst3\0All files\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 512;
        ofn.lpstrInitialDir = initial.c_str();
        ofn.Flags = save ? OFN_OVERWRITEPROMPT : flags;
        ofn.lpstrDefExt = save ? u"wav" : nullptr;
        const BOOL result = WithUser(script, [&] { return save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn); });
        chosen = result ? Narrow(file) : std::string();
        return result;
    }

    fs::path folder;
    Recorder recorder;
    HWND owner = nullptr;
    ::Window ownerX = 0;
};

TEST_F(DialogsOnScreen, AFileIsChosenByTypingAPathOrByBrowsingTheFilteredList)
{
    const struct
    {
        const char* what;
        std::function<void(CScreenUser&, const ScreenRect& dialog)> keys;
        std::string expected;
    } cases[] = {
        // Relative to the folder shown, into a sub-folder.
        {"typed",
         [](CScreenUser& user, const ScreenRect&) {
             user.Type("plugins/X.so");
             user.Press(XK_Return);
         },
         "plugins/X.so"},
        // The last entry of the list under the *.so filter is a.so, not b.txt.
        {"last listed",
         [](CScreenUser& user, const ScreenRect&) {
             user.Press(XK_Tab);
             user.Press(XK_End);
             user.Press(XK_Return);
         },
         "a.so"},
        // Type-ahead finds the folder, Return enters it, its first file after ".." is chosen.
        {"browsed",
         [](CScreenUser& user, const ScreenRect&) {
             user.Press(XK_Tab);
             user.Type("pl");
             user.Press(XK_Return);
             user.Press(XK_Down);
             user.Press(XK_Return);
         },
         "plugins/X.so"},
        // The bundle filter lists the bundle as a file: the last entry, taken with Return.
        {"bundle",
         [](CScreenUser& user, const ScreenRect&) {
             user.Press(XK_Tab);
             user.Press(XK_Tab);
             user.Press(XK_Down); // Bundles (*.vst3)
             user.Press(XK_Tab, true);
             user.Press(XK_End);
             user.Press(XK_Return);
         },
         "Comp.vst3"},
        // Double clicks on list rows: "plugins/" (after ".." and "Comp.vst3/", a folder under
        // *.so) enters it, "X.so" (after "..") is chosen.
        {"double-clicked",
         [](CScreenUser& user, const ScreenRect& dialog) {
             const int row = Win32::Detail::GetFormMetrics().rowHeight;
             const int top = dialog.y + 14 + row + 1 + row / 2;
             user.DoubleClick(dialog.x + 100, top + 2 * row);
             user.DoubleClick(dialog.x + 100, top + row);
         },
         "plugins/X.so"},
        // A file that does not exist is refused and the dialog stays; a right one then taken.
        {"refused first",
         [](CScreenUser& user, const ScreenRect&) {
             user.Type("missing.so");
             user.Press(XK_Return);
             for (int i = 0; i < 10; ++i)
                 user.Press(XK_BackSpace);
             user.Type("a.so");
             user.Press(XK_Return);
         },
         "a.so"},
    };
    for (const auto& c : cases)
    {
        std::string chosen;
        const BOOL result = RunFileDialog(
            false,
            [&](CScreenUser& user) {
                const ScreenRect dialog = WaitForDialog(user);
                ASSERT_NE(dialog.window, 0u);
                c.keys(user, dialog);
            },
            chosen);
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(chosen, (folder / c.expected).string()) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), 0u);
    }
}

TEST_F(DialogsOnScreen, TheSaveDialogAddsTheDefaultExtensionAndEscapeOrTheMouseCancel)
{
    std::string chosen;
    ScreenRect shown;
    EXPECT_TRUE(RunFileDialog(
        true,
        [&](CScreenUser& user) {
            shown = WaitForDialog(user);
            user.Type("song");
            user.Press(XK_Return);
        },
        chosen));
    EXPECT_EQ(chosen, (folder / "song.wav").string());
    // Centred over its owner, which is disabled while it runs and enabled again after.
    EXPECT_NEAR(shown.CentreX(), 410, 40);
    EXPECT_TRUE(IsWindowEnabled(owner));

    bool ownerDisabled = false;
    EXPECT_FALSE(RunFileDialog(
        false,
        [&](CScreenUser& user) {
            WaitForDialog(user);
            // The owner is disabled around the dialog's showing: polled, for a slow build.
            ownerDisabled = user.WaitFor([&] { return !IsWindowEnabled(owner); });
            user.Press(XK_Escape);
        },
        chosen));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    // A click on Cancel, the lower button at the dialog's right (a row and a margin above its
    // bottom).
    const int row = Win32::Detail::GetFormMetrics().rowHeight;
    EXPECT_FALSE(RunFileDialog(
        false,
        [&](CScreenUser& user) {
            const ScreenRect dialog = WaitForDialog(user);
            user.Click(dialog.x + dialog.width - 55, dialog.y + dialog.height - (row + 18) - (row + 4) / 2);
        },
        chosen));
}

TEST_F(DialogsOnScreen, AFolderIsChosenByBrowsingTheList)
{
    const std::u16string start = fs::path(folder).u16string();
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = u"Pick a folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    info.lpfn = [](HWND dialog, UINT message, LPARAM, LPARAM data) {
        if (message == BFFM_INITIALIZED)
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        return 0;
    };
    WCHAR name[MAX_PATH] = {};
    info.pszDisplayName = name;
    PIDLIST_ABSOLUTE list = WithUser(
        [&](CScreenUser& user) {
            ASSERT_NE(WaitForDialog(user).window, 0u);
            user.Press(XK_Tab); // the list
            user.Type("p");
            user.Press(XK_Return); // into plugins
            user.Press(XK_Tab);    // OK
            user.Press(XK_Return);
        },
        [&] { return SHBrowseForFolderW(&info); });
    ASSERT_NE(list, nullptr);
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(Narrow(path), (folder / "plugins").string());
    EXPECT_EQ(Narrow(name), "plugins");
    std::free(list);
}
// The hook of the colour dialog tests: counts the chooser's field changes.
std::atomic<int> g_fieldChanges{0};
UINT_PTR CountFieldChanges(HWND, UINT message, WPARAM, LPARAM)
{
    if (message == WM_COMMAND)
        ++g_fieldChanges;
    return 0;
}

TEST_F(DialogsOnScreen, TheColourDialogTakesItsComponentsFromItsFieldsAndEscapeKeepsTheColour)
{
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = owner;
    chooser.rgbResult = RGB(10, 20, 30);
    chooser.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    chooser.lpfnHook = &CountFieldChanges;
    g_fieldChanges = 0;
    uint32_t swatch = 0;
    const BOOL chosen = WithUser(
        [&](CScreenUser& user) {
            const ScreenRect dialog = WaitForDialog(user);
            user.Type("200"); // red, replacing its 10
            user.Press(XK_Tab);
            user.Type("5");
            user.Press(XK_Tab);
            user.Press(XK_Up); // blue 30 -> 31
            user.WaitFor([&] { return user.PixelAt(dialog.x + 60, dialog.y + 40) == 0xC8051Fu; }, 3);
            swatch = user.PixelAt(dialog.x + 60, dialog.y + 40);
            user.Press(XK_Return);
        },
        [&] { return ChooseColorW(&chooser); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(chooser.rgbResult, RGB(200, 5, 31));
    EXPECT_EQ(swatch, 0xC8051Fu);
    EXPECT_EQ(g_fieldChanges, 5); // 2, 20, 200, 5, 31

    EXPECT_FALSE(WithUser(
        [&](CScreenUser& user) {
            WaitForDialog(user);
            user.Type("9");
            user.Press(XK_Escape);
        },
        [&] { return ChooseColorW(&chooser); }));
    EXPECT_EQ(chooser.rgbResult, RGB(200, 5, 31));
}

// The component fields are the layer's Edit field: each opens with its text selected, edits at
// a caret (End, Backspace, Home), Ctrl+A selects it again for typing to replace, and a digit
// that would pass 255 or a letter is not taken.
TEST_F(DialogsOnScreen, TheColourDialogsFieldsEditAtACaretWithASelection)
{
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = owner;
    chooser.rgbResult = RGB(200, 5, 31);
    chooser.Flags = CC_RGBINIT;
    const BOOL chosen = WithUser(
        [&](CScreenUser& user) {
            WaitForDialog(user);
            user.Press(XK_End); // red: the caret after 200, nothing selected
            user.Press(XK_BackSpace);
            user.Press(XK_Home);
            user.Type("1"); // 120
            user.Press(XK_Tab);
            user.Press(XK_Right); // green: the caret after 5
            user.PressWithControl(XK_a);
            user.Type("77");
            user.Press(XK_Tab);
            user.Type("3x00"); // blue: 31 replaced by 30; the letter and 300 refused
            user.Press(XK_Return);
        },
        [&] { return ChooseColorW(&chooser); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(chooser.rgbResult, RGB(120, 77, 30));
}
} // namespace
} // namespace Velmo::Tests
