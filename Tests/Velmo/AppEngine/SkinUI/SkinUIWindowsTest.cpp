// Window attributes of skin windows: style flags, the window controller (visibility, modality,
// stored positions) and the window's objects in the skin's model.
#include "Velmo/AppEngine/SkinUI/Windows/SkinUIWindows.h"

#include <gtest/gtest.h>

#include "Platform/Win32/Win32.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/GenericWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"

namespace
{

using namespace Velmo;
using AppEngine::CWindowController;

// Drives window attributes against real native windows. The fixture prepares an owner frame and
// one skin window; a test creates that window, hands named attributes to ApplyWindowAttributes,
// then compares the window, its controller and the model objects whose ids start with "w.". The
// controller is reached as the handler's current open list. Running the default open list plays
// the part of the skin opening, so the tests do that before they show the window. State flows both
// ways: writes to the model move or show the window, and changes to the window come back as model
// values.
struct SWindowsProvider : AppEngine::ISkinUIProvider
{
    explicit SWindowsProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

Containers::CNamedAttributes WindowAttrs(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

class SkinUIWindows : public ::testing::Test
{
protected:
    // The owner is created and shown here because the modality test reads its enabled state. The
    // skin window only gets its flags and size; each test creates it with the owner's handle
    // before applying runtime attributes.
    void SetUp() override
    {
        owner.SetSize(Core::C2DSize(300, 200));
        ASSERT_TRUE(owner.Create(nullptr));
        owner.Show(true);
        window.SetCreationFlags(GUI::CGenericWindow::kClosable | GUI::CGenericWindow::kOverlapped);
        window.SetSize(Core::C2DSize(100, 80));
        // The names are exposed before any attributes are applied, so that the objects are there
        // when the tests look them up by id. A new "w." object that a test wants to find belongs
        // in this list too.
        if (auto* filter = handler.GetModelFactory().GetObjectFilter())
            for (const char* name : {"w.visible", "w.modal", "w.h_position", "w.v_position", "w.title", "w.opacity"})
                filter->Expose(name);
    }
    // The order matters: controllers first, then the model, then the window before its owner,
    // since Win32 destroys owned and child windows along with their owner. Pumping last drains
    // messages still queued, so they don't reach the next test.
    void TearDown() override
    {
        ui.Clear(); // releases the controllers before the windows go
        ui.GetSkinModel().Clear();
        window.Destroy();
        owner.Destroy();
        Tests::PumpMessages();
    }
    // Returns null when the model has no object of that id. The cast is unchecked, so the
    // interface id must stay the one that belongs to ICaptureParam.
    DataModel::ICaptureParam* Param(const char* id)
    {
        Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
        return object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                       object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                                 : nullptr;
    }
    // Asks Windows itself, so the answer is the state the user would meet and not a value kept by
    // the frame class.
    bool OwnerEnabled() { return Win32::IsWindowEnabled(owner.GetNativeHandle()) != 0; }

    GUI::CFrameWindow owner;
    GUI::CGenericWindow window;
    // Declaration order is construction order: the parser and the UI take the log, the provider
    // takes the UI, and the factory takes all of these. Destruction runs backwards, so nothing
    // outlives what it points to. The handler is a reference into the factory and must come after
    // it.
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SWindowsProvider provider{ui};
    AppEngine::CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};
    AppEngine::CSkinUIElementsHandler& handler = factory.GetHandler();
};

TEST_F(SkinUIWindows, StyleFlagsAndOpacityTexts)
{
    struct SStyle
    {
        const char* name;
        const char* value;
        int flags;
    };
    // Each row differs from the default 0x37 by one bit. Resizing adds 0x80 (0xB7), borderless
    // adds 0x08 (0x3F) and floating adds 0x40 (0x77); refusing close drops 0x01 (0x36) and
    // refusing the title bar drops 0x20 (0x17). The "none" row shows that an unknown attribute
    // changes nothing.
    for (const SStyle& c : {SStyle{"none", "", 0x37}, SStyle{"enable_resize", "true", 0xB7},
                            SStyle{"borderless", "1", 0x3F}, SStyle{"enable_close", "0", 0x36},
                            SStyle{"floating", "true", 0x77}, SStyle{"enable_titlebar", "false", 0x17}})
    {
        // A new window per row keeps the flags of one row from leaking into the next.
        GUI::CGenericWindow styled;
        EXPECT_TRUE(AppEngine::SkinUI::ApplyWindowStyleAttributes(handler, styled, WindowAttrs({{c.name, c.value}})));
        EXPECT_EQ(styled.GetCreationFlags(), c.flags) << c.name;
    }
    ASSERT_TRUE(window.Create(owner.GetNativeHandle()));
    // Percentages are divided by 100, and plain numbers are clamped to 0..1: "2" ends as 1.0 and
    // "-1" as 0.0.
    for (const auto& [text, expected] : {std::pair{"50%", 0.5f}, {"2", 1.0f}, {"-1", 0.0f}, {"0.25", 0.25f}})
    {
        ASSERT_TRUE(AppEngine::SkinUI::ApplyWindowAttributes(handler, window, WindowAttrs({{"opacity", text}})));
        EXPECT_FLOAT_EQ(window.GetOpacity(), expected) << text;
    }
}

TEST_F(SkinUIWindows, ModalWindowsDisableTheirOwnerOnlyWhileShown)
{
    ASSERT_TRUE(window.Create(owner.GetNativeHandle()));
    ASSERT_TRUE(AppEngine::SkinUI::ApplyWindowAttributes(
        handler, window, WindowAttrs({{"id", "w"}, {"visible", "true"}, {"modal", "true"}, {"title", "Settings"}})));
    EXPECT_FALSE(window.IsShown()); // "modal" hides what "visible" showed
    ASSERT_NE(Param("w.modal"), nullptr);
    EXPECT_EQ(Param("w.modal")->GetValue(), 1.0);
    ASSERT_NE(Param("w.h_position"), nullptr);
    // The position object exists although no position was given; it then holds Unset.
    EXPECT_EQ(Param("w.h_position")->GetValue(), CWindowController::Unset);
    EXPECT_NE(ui.GetSkinModel().GetObjects().Find("w.title"), nullptr);
    EXPECT_STREQ(window.GetTitle(), "Settings");

    // The skin opens: the open command runs; showing through the model disables the owner.
    EXPECT_TRUE(handler.GetCurrentOpenList() != nullptr);
    EXPECT_TRUE(handler.GetDefaultOpenList().Execute());
    Param("w.visible")->SetValue(1.0);
    EXPECT_TRUE(window.IsShown());
    EXPECT_FALSE(OwnerEnabled());
    // Hidden by anyone, the owner is usable again; shown again, disabled again.
    window.Show(false);
    EXPECT_TRUE(OwnerEnabled());
    // Show(false) went straight to the window, past the model, yet the model value follows.
    EXPECT_EQ(Param("w.visible")->GetValue(), 0.0);
    Param("w.visible")->SetValue(1.0);
    EXPECT_FALSE(OwnerEnabled());
    // The user closes it with its close box.
    Win32::SendMessageW(window.GetNativeHandle(), Win32::WM_SYSCOMMAND, Win32::SC_CLOSE, 0);
    Tests::PumpMessages();
    EXPECT_TRUE(OwnerEnabled());
}

TEST_F(SkinUIWindows, StoredPositionsAreAppliedAndForgottenOnClose)
{
    ASSERT_TRUE(window.Create(owner.GetNativeHandle()));
    ASSERT_TRUE(AppEngine::SkinUI::ApplyWindowAttributes(
        handler, window,
        WindowAttrs({{"id", "w"}, {"h_position", "40"}, {"v_position", "30"}, {"reset_position_on_close", "1"}})));
    // Casting to a reference throws if the current open list is not a controller, which fails the
    // test at once.
    auto& controller = dynamic_cast<CWindowController&>(*handler.GetCurrentOpenList());
    EXPECT_EQ(controller.GetHPosition(), 40.0);
    int hEvents = 0, vEvents = 0;
    struct SCount : Core::ICommand
    {
        explicit SCount(int& n) : n(n) {}
        void Execute() override { ++n; }
        int& n;
    } onH(hEvents), onV(vEvents);
    // Counting starts before the window is shown, so the checks below would also notice an event
    // raised by showing it at 40, 30.
    controller.GetHPositionEvent().AddListener(onH);
    controller.GetVPositionEvent().AddListener(onV);

    EXPECT_TRUE(handler.GetDefaultOpenList().Execute());
    controller.SetVisible(true);
    EXPECT_EQ(window.GetPosition(), Core::C2DPoint(40, 30));
    // Moved through the model while shown: applied at once, only its own event fires.
    Param("w.h_position")->SetValue(60.0);
    EXPECT_EQ(window.GetPosition().x, 60);
    EXPECT_EQ(hEvents, 1);
    EXPECT_EQ(vEvents, 0);
    // Hidden: both positions are forgotten and said so.
    controller.SetVisible(false);
    EXPECT_EQ(controller.GetHPosition(), CWindowController::Unset);
    EXPECT_EQ(controller.GetVPosition(), CWindowController::Unset);
    EXPECT_GE(hEvents, 1);
    // This count was 0 until the window was hidden, so the event came from the reset itself.
    EXPECT_GE(vEvents, 1);
    // The listeners are locals registered by reference, while the controller lives on until
    // TearDown; they must be removed before this scope ends.
    controller.GetHPositionEvent().RemoveListener(onH);
    controller.GetVPositionEvent().RemoveListener(onV);
}

TEST_F(SkinUIWindows, AnHPositionWrittenWhileShownKeepsTheWindowCentredVertically)
{
    ASSERT_TRUE(window.Create(owner.GetNativeHandle()));
    ASSERT_TRUE(AppEngine::SkinUI::ApplyWindowAttributes(handler, window, WindowAttrs({{"id", "w"}, {"h_position", "40"}})));
    auto& controller = dynamic_cast<CWindowController&>(*handler.GetCurrentOpenList());
    EXPECT_TRUE(handler.GetDefaultOpenList().Execute());
    controller.SetVisible(true);
    // Reads the centred position from the window instead of computing it, so the test doesn't
    // depend on the screen size.
    const int centredY = window.GetPosition().y;
    // Showing stored where the window went.
    ASSERT_EQ(Param("w.v_position")->GetValue(), centredY);
    // Puts the vertical position back to Unset, which is the state under test. This happens before
    // the listeners are added, so it isn't counted.
    controller.SetVPosition(CWindowController::Unset);
    int hEvents = 0, vEvents = 0;
    struct SCount : Core::ICommand
    {
        explicit SCount(int& n) : n(n) {}
        void Execute() override { ++n; }
        int& n;
    } onH(hEvents), onV(vEvents);
    controller.GetHPositionEvent().AddListener(onH);
    controller.GetVPositionEvent().AddListener(onV);
    Param("w.h_position")->SetValue(70.0);
    // Only x was written. With y unset the window is centred vertically again, and as its size
    // hasn't changed that gives the same y as before.
    EXPECT_EQ(window.GetPosition(), Core::C2DPoint(70, centredY));
    EXPECT_EQ(Param("w.h_position")->GetValue(), 70);
    EXPECT_EQ(controller.GetVPosition(), CWindowController::Unset); // still centred on the next show
    EXPECT_EQ(hEvents, 1);
    EXPECT_EQ(vEvents, 0);
    controller.GetHPositionEvent().RemoveListener(onH);
    controller.GetVPositionEvent().RemoveListener(onV);
}

} // namespace
