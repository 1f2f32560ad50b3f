// Drop-down list widgets: the user's choices reach the base's handler and the
// list's selection-changed event; items, selection and font kept across the
// window's life; destruction with listeners and an open list.
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Widgets/DropDownList.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/ComboBoxTesting.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/FunctionCommand.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DropDownListTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Widgets;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::Recorder;

namespace
{
// A plain child widget that reflects its controls' notifications, as every widget does.
class CDropDownParentWidget : public CWidget
{
public:
    bool CreateAsChild(IWidget& parent) override { return CreateChildWindow(parent.GetNativeHandle(), false, false, 0); }
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, false, false, 0); }
};

// Logs the handler calls and, through the widget's native event, the widget's own
// handling of the reflected notifications that follows.
class CLoggingDropDown : public CDropDownListWidgetBase, public IDropDownListEventsHandler
{
public:
    CLoggingDropDown() : nativeListener(this) { GetNativeEventEvent().AddListener(nativeListener); }

    IDropDownListEventsHandler* GetEventsHandler() override { return withHandler ? this : nullptr; }
    void OnSelectionEndOk() override { log.push_back("end ok"); }
    void OnSelectionChanged(int index) override
    {
        log.push_back("changed " + std::to_string(index) + ", reads " + std::to_string(GetSelection()));
    }
    void OnSelectionEndCancel() override { log.push_back("end cancel"); }

    struct CNativeListener : public Core::TIArgCommand<const IEvent&>
    {
        explicit CNativeListener(CLoggingDropDown* owner) : owner(owner) {}
        void Execute(const IEvent& event) override
        {
            const INativeEvent* native = event.GetNativeEvent();
            if (native && native->GetMessage() == kReflectedMessageBase + WM_COMMAND)
                owner->log.push_back("widget " + std::to_string(HIWORD(native->GetWParam())));
        }
        CLoggingDropDown* owner;
    };

    CNativeListener nativeListener;
    std::vector<std::string> log;
    bool withHandler = true;
};

class DropDownList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 220, 100});
        parent.SetSize(Core::C2DSize(200, 80));
        ASSERT_TRUE(parent.CreateIn(top));
    }
    void TearDown() override
    {
        parent.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Testing::ResetInput();
    }

    // Fills a list with three items and makes its window.
    void Create(CDropDownListWidgetBase& list)
    {
        for (const char* text : {"One", "Two", "Three"})
            list.AddItem(text);
        list.SetPosition(Core::C2DPoint(10, 10));
        list.SetSize(Core::C2DSize(120, 24));
        ASSERT_TRUE(list.CreateAsChild(parent));
        Tests::PumpMessages();
    }

    Recorder recorder;
    HWND top = nullptr;
    CDropDownParentWidget parent;
};
} // namespace

TEST_F(DropDownList, UserSelectionNotifiesListenersOnceWithTheNewSelectionInPlace)
{
    CDropDownList list;
    Create(list);
    std::vector<std::string> seen;
    CFunctionCommand first([&] { seen.push_back("first sees " + std::to_string(list.GetSelection())); });
    CFunctionCommand second([&] { seen.push_back("second"); });
    list.GetSelectionChangedEvent().AddListener(first);
    list.GetSelectionChangedEvent().AddListener(second);

    ASSERT_TRUE(Testing::ChooseComboBoxItem(list.GetNativeHandle(), 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"first sees 2", "second"}));

    // Closing the list, accepted without a change or cancelled, notifies nothing.
    seen.clear();
    ASSERT_TRUE(Testing::ChooseComboBoxItem(list.GetNativeHandle(), 2));
    ASSERT_TRUE(Testing::DismissComboBox(list.GetNativeHandle()));
    EXPECT_TRUE(seen.empty());

    // The keyboard is the user too; Select is the program and stays quiet.
    SetFocus(list.GetNativeHandle());
    Testing::PressKey(VK_UP, true);
    Testing::PressKey(VK_UP, false);
    Tests::PumpMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"first sees 1", "second"}));
    seen.clear();
    list.Select(0);
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DropDownList, MouseChoiceGoesThroughTheWidgetToTheEvent)
{
    CDropDownList list;
    Create(list);
    int runs = 0;
    CFunctionCommand listener([&] { EXPECT_EQ(list.GetSelection(), 1); ++runs; });
    list.GetSelectionChangedEvent().AddListener(listener);
    RECT box{};
    GetWindowRect(list.GetNativeHandle(), &box);
    const auto click = [](int x, int y) {
        Testing::MoveMouse(x, y);
        Testing::PressMouseButton(0, true);
        Testing::PressMouseButton(0, false);
        Tests::PumpMessages();
    };
    click(box.left + 10, box.top + 10);
    const HWND popup = WindowFromPoint(POINT{box.left + 10, box.bottom + 4});
    ASSERT_NE(popup, nullptr);
    RECT rows{};
    GetClientRect(popup, &rows);
    POINT second{10, rows.bottom / 3 + rows.bottom / 6};
    ClientToScreen(popup, &second);
    click(second.x, second.y);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(IsWindow(popup));
}

TEST_F(DropDownList, WithoutListenersSelectionChangesQuietly)
{
    CDropDownList list;
    Create(list);
    ASSERT_TRUE(Testing::ChooseComboBoxItem(list.GetNativeHandle(), 1));
    EXPECT_EQ(list.GetSelection(), 1);
}

TEST_F(DropDownList, BaseCallsItsHandlerBeforeTheWidgetsOwnHandling)
{
    CLoggingDropDown list;
    Create(list);
    const HWND combo = list.GetNativeHandle();
    ASSERT_TRUE(Testing::ChooseComboBoxItem(combo, 1));
    ASSERT_TRUE(Testing::DismissComboBox(combo));
    EXPECT_EQ(list.log, (std::vector<std::string>{"widget 7", // CBN_DROPDOWN: no handler call
                                                  "changed 1, reads 1", "widget 1", "end ok", "widget 9",
                                                  "widget 8", "widget 7", "end cancel", "widget 10", "widget 8"}));

    // Without a handler the widget still handles every notification.
    list.log.clear();
    list.withHandler = false;
    ASSERT_TRUE(Testing::ChooseComboBoxItem(combo, 0));
    EXPECT_EQ(list.log, (std::vector<std::string>{"widget 7", "widget 1", "widget 9", "widget 8"}));
    EXPECT_EQ(list.GetSelection(), 0);
}

TEST_F(DropDownList, ItemsSelectionAndFontLiveAcrossTheWindow)
{
    CDropDownList list;
    EXPECT_EQ(list.AddItem(nullptr), -1);
    list.AddItem("Zürich");
    list.Select(1);
    EXPECT_EQ(list.GetSelection(), -1) << "an index that names no item clears";
    list.Select(0);
    Graphics::CFontDescription description;
    description.SetHeight(20, Graphics::kFontHeightCharacter);
    Graphics::CFont font(description);
    list.SetFont(font);
    ASSERT_NE(list.GetFont(), nullptr);
    EXPECT_NE(list.GetFont(), &font) << "the widget keeps its own copy";

    Create(list);
    const HWND combo = list.GetNativeHandle();
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    char16_t text[16] = {};
    SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"Zürich");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(combo, 0x0031 /* WM_GETFONT */, 0, 0)), list.GetFont()->GetHFONT());

    // A choice survives the window; a new window shows it again.
    ASSERT_TRUE(Testing::ChooseComboBoxItem(combo, 3));
    list.Destroy();
    EXPECT_EQ(list.GetSelection(), 3);
    ASSERT_TRUE(list.CreateAsChild(parent));
    EXPECT_EQ(SendMessageW(list.GetNativeHandle(), CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list.GetNativeHandle(), CB_GETCOUNT, 0, 0), 4);

    list.RemoveAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(SendMessageW(list.GetNativeHandle(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(list.AddItem("Again"), 0);
}

TEST_F(DropDownList, DestroyingTheWidgetNotifiesNoListener)
{
    std::atomic<int> destroyed{0};
    CFunctionCommand listener({}, &destroyed);
    HWND combo = nullptr;
    {
        CDropDownList list;
        Create(list);
        list.GetSelectionChangedEvent().AddListener(listener);
        combo = list.GetNativeHandle();
        // Focused with the list open: the window's end would close the list and notify.
        SetFocus(combo);
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    }
    Tests::PumpMessages();
    EXPECT_FALSE(IsWindow(combo));
    EXPECT_EQ(listener.runs, 0);
    EXPECT_EQ(destroyed, 0) << "the event never owns its listeners";
}

} // namespace DropDownListTestLocal
