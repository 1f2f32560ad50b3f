// Custom widget elements: a host application's widget tag loaded from a skin, sized from its
// renderer or the element, hosted by the default script engine (drawn through the renderer,
// fed mouse input), connected to the model at link time (with the hosting window
// published while it connects), and refused cleanly when no script engine can host it.
#include "Velmo/AppEngine/SkinUI/Controls/CustomWidgetElements.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "../../GUI/Win32TestHelpers.h"
#include "Platform/Win32/ModalAnswers.h"
#include "SkinUIProbeSkin.h"
#include "Support/SkinWindowFixture.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SimpleDrawers.h"
#include "Velmo/AppEngine/CustomWidgetWrapper.h"
#include "Velmo/GUI/DragDropMouseEvent.h"
#include "Velmo/GUI/Win32Events.h"

namespace CustomWidgetElementsTestLocal
{

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;
using AppEngine::CGUISkinWidget;
using AppEngine::CGUISubSkinLightWidget;

// What the widgets of one test saw.
struct SSeen
{
    // Counts just the connections that offer a notifier; a Connect without one leaves this and the
    // three flags below untouched.
    int connects = 0;
    bool paramFound = false;
    bool hostWindowPublished = false;
    bool notifier = false;
    int disconnects = 0;
    int created = 0;
};

// Reports the size it was built with and ignores attempts to change it, so a size read from the
// host can be traced to the element or to this natural size. It draws nothing.
class CCustomTestRenderer : public ICustomNative2DRenderer
{
public:
    CCustomTestRenderer(int width, int height) : width(width), height(height) {}
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(Win32::HDC, double, double) override {}
    bool IsTransparent() override { return true; }
    bool HitTest(int, int) override { return true; }

private:
    int width, height;
};

// Acts as its own mouse target and holds its renderer by value, so the pointers it gives out last
// as long as the widget itself. What it learns while connecting goes into the SSeen of the test,
// which must outlive it.
class CCustomTestWidget : public ICustomWidget, public ICustomMouseTarget
{
public:
    // The bool parameter named renderer hides the member of that name: hasRenderer is set from the
    // parameter, while renderer(width, height) builds the member. The member exists even when it
    // is not offered.
    CCustomTestWidget(SSeen& seen, bool renderer, int width, int height, bool mouse)
        : seen(seen), renderer(width, height), hasRenderer(renderer), mouse(mouse)
    {
    }
    // After the swap, next holds the previous log, so the caller gets back what it replaced and
    // can restore it.
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override
    {
        std::swap(log, next);
        return next;
    }
    // Asks for "p" first, whether or not there is a notifier, so that a pass that merely collects
    // the needed objects sees the request too. The notifier part runs when there is a real host to
    // report to. The result depends on "p" alone.
    bool Connect(IAppGuiConnect& connection) override
    {
        Runtime::IDynamicObject* param = connection.GetObject("p");
        // The log is null until SetMessageLog supplies one, so a missing object may go unreported
        // here while Connect still returns false.
        if (param == nullptr && log != nullptr)
            log->LogMessage(0, "p: Unknown identifier (object does not exist).", 0);
        if (IAppGuiNotifier* notifier = connection.GetNotifier())
        {
            ++seen.connects;
            seen.paramFound = param != nullptr;
            seen.notifier = true;
            // Calls back into the host in the middle of connecting, which the host has to allow.
            notifier->UpdateSize();
            // Looked up during Connect because the name is published for that time only. The
            // object must also give out the widget interface; its mere presence is not enough.
            Runtime::IDynamicObject* host = connection.GetObject("velmoUI.current_widget");
            seen.hostWindowPublished = host != nullptr && host->GetInterface(DataModel::InterfaceIds::Widget) != nullptr;
        }
        return param != nullptr;
    }
    void Disconnect() override { ++seen.disconnects; }
    ICustomNative2DRenderer* GetNativeRenderer() override { return hasRenderer ? &renderer : nullptr; }
    ICustomKeyboardTarget* GetKeyboardTarget() override { return nullptr; }
    // With no target the element is not mouse sensitive by default, which is what the has_mouse
    // rows of the size test rely on.
    ICustomMouseTarget* GetMouseTarget() override { return mouse ? this : nullptr; }
    bool OnLButtonDown(const GUI::IMouseEvent&) override { return true; }
    bool OnLButtonUp(const GUI::IMouseEvent&) override { return true; }
    bool OnLButtonClick(const GUI::IMouseEvent&) override { return true; }
    bool OnLButtonDoubleClick(const GUI::IMouseEvent&) override { return true; }
    bool OnRButtonDown(const GUI::IMouseEvent&) override { return true; }
    bool OnRButtonUp(const GUI::IMouseEvent&) override { return true; }
    bool OnRButtonClick(const GUI::IMouseEvent&) override { return true; }
    bool OnRButtonDoubleClick(const GUI::IMouseEvent&) override { return true; }
    bool OnMouseEnter(const GUI::IMouseEvent&) override { return true; }
    bool OnMouseMove(const GUI::IMouseEvent&) override { return true; }
    bool OnMouseHover(const GUI::IMouseEvent&) override { return true; }
    bool OnMouseLeave(const GUI::IEvent&) override { return true; }
    bool OnMouseDrag(const GUI::IMouseEvent&) override { return true; }
    bool OnMouseWheel(const GUI::IMouseWheelEvent&) override { return true; }

private:
    SSeen& seen;
    CCustomTestRenderer renderer;
    bool hasRenderer;
    bool mouse;
    Core::IMessageLog* log = nullptr;
};

// Makes widgets with the renderer the element's "natural" attribute asks for: "WxH" or "none".
class CCustomTestFactory : public ICustomWidgetFactory
{
public:
    explicit CCustomTestFactory(SSeen& seen) : seen(seen) {}
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes& attributes) override
    {
        // An absent attribute reads as an empty string, which gives a widget with a renderer of
        // size 0 by 0.
        const std::string natural = attributes.GetValue("natural") != nullptr ? attributes.GetValue("natural") : "";
        // Counted before the failure exit, so refused requests are included.
        ++seen.created;
        if (natural == "fail")
            return nullptr;
        int width = 0, height = 0;
        // Text that does not match leaves the zeros in place, as with "none". "300x200" gives 300
        // and 200, and "-1x200" passes the negative width on to the renderer.
        std::sscanf(natural.c_str(), "%dx%d", &width, &height);
        // The caller receives ownership. Every text but "none" comes with a renderer.
        return new CCustomTestWidget(seen, natural != "none", width, height, attributes.IsTrue("has_mouse"));
    }

private:
    SSeen& seen;
};

// The light widget hosting a custom widget, as the script engine side supplies it.
class CCustomTestHost : public GUI::CLightWidget, public ICustomWidgetHost
{
public:
    // Takes ownership of the widget. The graphics are connected in this constructor's body and
    // disconnected in this destructor's body because the graphics member is alive there and
    // GetGraphics resolves to this class; in the base class neither would hold.
    explicit CCustomTestHost(ICustomWidget* widget) : widget(widget) { ConnectGraphics(); }
    ~CCustomTestHost() override { DisconnectGraphics(); }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    using GUI::CLightWidget::Invalidate;
    // Declaring this overload hides the base class's other Invalidate overloads, which is why the
    // using declaration above brings them back.
    void Invalidate(int, int, int, int) override {}
    // Does nothing, so the size of this host comes from the loading of the element and not from
    // the widget's request.
    void UpdateSize() override {}
    void Disconnect() override { widget->Disconnect(); }
    GUI::ILightWidget& GetLightWidget() override { return *this; }
    ICustomWidget* GetCustomWidget() override { return widget.get(); }

private:
    std::unique_ptr<ICustomWidget> widget;
    Graphics::C2DEmptyGraphics graphics{true, true};
};

// Supplies a CCustomTestHost for each widget and remembers the latest. The pointer in last does
// not own the host, so it may be used only while the skin that received the host is alive.
class CCustomTestEngine : public IAppScriptEngine
{
public:
    void Disconnect() override {}
    ICustomWidgetHost* CreateCustomWidgetHost(ICustomWidget* widget) override
    {
        last = new CCustomTestHost(widget);
        return last;
    }
    CCustomTestHost* last = nullptr;
};

// Remembers the engine it made so that a test can reach the host behind it. The caller owns the
// engine, and the options are ignored.
class CCustomTestEngineFactory : public IAppScriptEngineFactory
{
public:
    IAppScriptEngine* CreateScriptEngine(const SAppScriptEngineOptions*) override
    {
        engine = new CCustomTestEngine;
        return engine;
    }
    CCustomTestEngine* engine = nullptr;
};

// Loads one element per row and checks the host that results. A width on the element replaces the
// renderer's: 300x200 with width 120 gives 120 by 200. A natural width of -1 ends as 0, as does
// having no renderer. Mouse sensitivity follows the presence of a mouse target unless
// mouse_sensitive states it, in either direction.
TEST(CustomWidgetElements, SizeMouseSensitivityAndConnection)
{
    const struct
    {
        const char* attributes;
        int width, height;
        bool mouseSensitive;
    } cases[] = {
        {"natural='300x200'", 300, 200, false},
        {"natural='300x200' width='120'", 120, 200, false},
        {"natural='-1x200'", 0, 200, false},
        {"natural='none'", 0, 0, false},
        {"natural='none' mouse_sensitive='true'", 0, 0, true},
        {"natural='10x10' has_mouse='true'", 10, 10, true},
        {"natural='10x10' has_mouse='true' mouse_sensitive='false'", 10, 10, false},
    };
    for (const auto& c : cases)
    {
        // Declared before the skin and so destroyed after it, because the widgets that the skin
        // keeps hold a reference to it.
        SSeen seen;
        Tests::SProbeSkin f;
        CCustomTestEngineFactory engines;
        f.ui.GetSkinModel().SetScriptEngineFactory(&engines);
        // The final 1 hands the factory to the handler, which is why it can be created in place.
        f.handler.RegisterCustomWidgetFactory("MY_WIDGET", new CCustomTestFactory(seen), 1);
        // "p" is not listed as required: only the widget's pre-parse asks for it.
        const std::string skin =
            std::string("<SKIN><MODEL><PARAM id='p'/></MODEL><MY_WIDGET ") + c.attributes + "/></SKIN>";
        ASSERT_TRUE(f.Load(skin.c_str(), nullptr)) << c.attributes << f.Messages(0);
        // An empty log also shows that "p" was found, since the widget logs a line when it is not.
        EXPECT_EQ(f.Messages(0), "") << c.attributes;
        // Stops here if no engine or host was made, before the next line dereferences them.
        ASSERT_TRUE(engines.engine != nullptr && engines.engine->last != nullptr);
        CCustomTestHost& host = *engines.engine->last;
        EXPECT_EQ(host.GetSize(), Core::C2DSize(c.width, c.height)) << c.attributes;
        EXPECT_EQ(host.IsMouseSensitive(), c.mouseSensitive) << c.attributes;
        // A connection made without a notifier does not count, so this expects exactly one real
        // connection per load.
        EXPECT_EQ(seen.connects, 1);
        EXPECT_TRUE(seen.paramFound && seen.notifier) << c.attributes;
        EXPECT_TRUE(seen.hostWindowPublished) << c.attributes;
        // The name must be withdrawn once loading is over; a leftover entry would go on naming a
        // window that belongs to one element.
        EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find("velmoUI.current_widget"), nullptr);
        // The engine factory is declared after the skin and is destroyed first, so the model must
        // let go of its pointer before the scope ends.
        f.ui.GetSkinModel().SetScriptEngineFactory(nullptr);
    }
}

// Two ways for a widget to fail. Both make Load return false and leave a message, but they differ
// in how far loading gets: without a widget the main pass is not reached, whereas without an
// engine the failed element is passed over and the PROBE after it is still handled.
TEST(CustomWidgetElements, FailuresLeaveTheRestLoaded)
{
    const struct
    {
        const char* widget;
        bool engine;
        bool mainPass; // a factory that makes nothing fails the pre-parse already
        const char* error;
    } cases[] = {
        {"<MY_WIDGET natural='fail'/>", true, false, "MY_WIDGET: the custom widget could not be created."},
        {"<MY_WIDGET natural='10x10'/>", false, true, "MY_WIDGET: cannot host a custom widget without a script engine"},
    };
    for (const auto& c : cases)
    {
        SSeen seen;
        Tests::SProbeSkin f;
        CCustomTestEngineFactory engines;
        // Without a factory of its own the model falls back to nothing, not the default engine.
        f.ui.GetSkinModel().SetScriptEngineFactory(c.engine ? &engines : nullptr);
        f.handler.RegisterCustomWidgetFactory("MY_WIDGET", new CCustomTestFactory(seen), 1);
        const std::string skin = std::string("<SKIN><MODEL><PARAM id='q'/></MODEL>") + c.widget + "<PROBE/></SKIN>";
        bool probed = false;
        // The callback runs when the PROBE element is handled. Its return expression is the
        // assignment itself, so it records the visit and reports success at once.
        EXPECT_FALSE(f.Load(skin.c_str(), [&](CSkinUIElementsHandler&, const auto&) { return probed = true; }));
        EXPECT_EQ(probed, c.mainPass) << c.widget;
        // Searches for the text within the log, as other messages may stand around it.
        EXPECT_NE(f.Messages(0).find(c.error), std::string::npos) << f.Messages(0);
        // Neither case gets as far as a connection with a notifier: one has no widget, the other
        // no host to provide it.
        EXPECT_EQ(seen.connects, 0);
        f.ui.GetSkinModel().SetScriptEngineFactory(nullptr);
    }
}

// A sub-skin takes over the custom tags of a parent handler that is then destroyed, and must still
// be able to create widgets from them. The parent handler owned the factory, so the inherited
// entry has to keep it alive.
TEST(CustomWidgetElements, SubSkinsInheritTheParentsTagsBeyondTheParentsHandler)
{
    // Modal requests get a default answer during the test; the last line removes this answerer
    // again.
    Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) { return Win32::ModalAnswer{}; });
    GUI::CFrameWindow window;
    window.SetSize(Core::C2DSize(200, 100));
    ASSERT_TRUE(window.Create(nullptr));
    CGUISkinWidget host;
    ASSERT_TRUE(host.CreateInWindow(window));
    // The sub-skin is built on this widget's skin, so even an empty one is loaded first.
    ASSERT_TRUE(host.LoadSkin("<SKIN/>", 1.0, false));
    SSeen seen;
    CCustomTestEngineFactory engines;
    {
        CGUISubSkinLightWidget sub(host.GetSkinUI(), nullptr, CSkinUIElementsHandler::CHandlerState(), nullptr);
        {
            Tests::SProbeSkin parent;
            parent.handler.RegisterCustomWidgetFactory("MY_WIDGET", new CCustomTestFactory(seen), 1);
            // A tag registered with a null factory is passed on as well, so inheriting has to cope
            // with an entry that has nothing to share.
            parent.handler.RegisterCustomWidgetFactory("NO_FACTORY", nullptr, 0);
            sub.InheritCustomObjects(parent.handler.GetCustomWidgetFactories());
        } // the parent's handler is gone; its factory lives on with the sub-skin
        // Both the engine factory and the inherited tags must be in place before SetInnerText,
        // which loads the skin.
        sub.GetSkinData().GetSkinModel().SetScriptEngineFactory(&engines);
        sub.SetInnerText("<SKIN><MODEL><PARAM id='p'/></MODEL><MY_WIDGET natural='10x10'/></SKIN>");
        EXPECT_TRUE(sub.IsLoaded());
        EXPECT_EQ(seen.created, 2); // pre-parse and main pass
        EXPECT_EQ(seen.connects, 1);
        EXPECT_TRUE(seen.paramFound);
        sub.GetSkinData().GetSkinModel().SetScriptEngineFactory(nullptr);
    }
    // The sub-skin has already gone with its block. Then the skin widget is destroyed before the
    // window that holds it, and the remaining messages are handled while the answerer is still
    // set.
    host.Destroy();
    window.Destroy();
    Tests::PumpMessages();
    Win32::Testing::SetModalAnswerer({});
}

// A widget that records what reaches it through its host: draws, sizes and mouse events. It
// handles left presses and clicks only.
class CRecordingWidget : public ICustomWidget, public ICustomNative2DRenderer, public ICustomMouseTarget
{
public:
    // Names of the recorded mouse events in order, parted by single spaces.
    std::string events;
    // Kept to show that Draw received a context; it is not meant for use once Draw has returned.
    Win32::HDC drawnInto = nullptr;
    double scaleX = 0, scaleY = 0;
    // The first pair is the preferred size, which a test changes to provoke a resize. The given
    // pair starts at -1, so a size that was never passed on can be told from a real one.
    int width = 30, height = 20, givenWidth = -1, givenHeight = -1;
    IAppGuiNotifier* notifier = nullptr;
    GUI::IWidget* hostWindow = nullptr; // "velmoUI.current_widget" while connecting

    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    bool Connect(IAppGuiConnect& connection) override
    {
        // Each connection replaces the stored notifier, even with null, and Disconnect clears it.
        // A test that finds it set knows that the latest connection was a real one.
        notifier = connection.GetNotifier();
        // Without the published object hostWindow keeps its former value, null for a new widget.
        if (Runtime::IDynamicObject* host = connection.GetObject("velmoUI.current_widget"))
            hostWindow = static_cast<GUI::IWidget*>(host->GetInterface(DataModel::InterfaceIds::Widget));
        return true;
    }
    void Disconnect() override { notifier = nullptr; }
    ICustomNative2DRenderer* GetNativeRenderer() override { return this; }
    ICustomKeyboardTarget* GetKeyboardTarget() override { return nullptr; }
    ICustomMouseTarget* GetMouseTarget() override { return this; }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    void SetWidth(int w) override { givenWidth = w; }
    void SetHeight(int h) override { givenHeight = h; }
    void Draw(Win32::HDC context, double sx, double sy) override
    {
        drawnInto = context;
        scaleX = sx;
        scaleY = sy;
    }
    bool IsTransparent() override { return false; }
    // Only the first ten columns count as hit, at any height, so a test can tell this answer from
    // a plain check against the bounds.
    bool HitTest(int x, int) override { return x < 10; }
    bool OnLButtonDown(const GUI::IMouseEvent&) override { return Seen("down", true); }
    bool OnLButtonUp(const GUI::IMouseEvent&) override { return Seen("up", true); }
    bool OnLButtonClick(const GUI::IMouseEvent&) override { return Seen("click", true); }
    bool OnLButtonDoubleClick(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonDown(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonUp(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonClick(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonDoubleClick(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseEnter(const GUI::IMouseEvent&) override { return false; }
    // Recorded but reported as not handled, which lets the host pass the event on.
    bool OnMouseMove(const GUI::IMouseEvent&) override { return Seen("move", false); }
    bool OnMouseHover(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseLeave(const GUI::IEvent&) override { return false; }
    bool OnMouseDrag(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseWheel(const GUI::IMouseWheelEvent&) override { return false; }

private:
    // Appends the name and returns the given answer, so a handler can log and reply in one
    // expression. "down" followed by "up" becomes "down up".
    bool Seen(const char* name, bool handled)
    {
        events += std::string(events.empty() ? "" : " ") + name;
        return handled;
    }
};

// Remembers the latest widget without owning it. Loading a skin can create a widget in the
// pre-parse and another in the main pass; as each call overwrites last, it ends on the one that
// stays in the skin.
class CRecordingFactory : public ICustomWidgetFactory
{
public:
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes&) override
    {
        last = new CRecordingWidget;
        return last;
    }
    CRecordingWidget* last = nullptr;
};

// Follows one widget through the engine that the skin uses when the test sets none: creation,
// drawing, resizing and mouse input. The test reaches the host through the notifier that the
// widget was given.
TEST(CustomWidgetElements, DefaultScriptEngineHostsDrawsAndFeedsTheWidget)
{
    CRecordingFactory factory; // outlives the skin, which does not own it
    Tests::SProbeSkin f;
    // The final 0 leaves ownership with the test; the handler must not delete an object on the
    // stack.
    f.handler.RegisterCustomWidgetFactory("MY_WIDGET", &factory, 0);
    ASSERT_TRUE(f.Load("<SKIN><MY_WIDGET/></SKIN>", nullptr)) << f.Messages(0);
    CRecordingWidget* widget = factory.last;
    ASSERT_TRUE(widget != nullptr && widget->notifier != nullptr) << f.Messages(0);
    // The notifier and the host are two interfaces of one object, so a dynamic_cast leads from one
    // to the other and gives null if they ever become separate.
    auto* host = dynamic_cast<ICustomWidgetHost*>(widget->notifier);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetCustomWidget(), widget);
    GUI::ILightWidget& light = host->GetLightWidget();
    EXPECT_EQ(light.GetSize(), Core::C2DSize(30, 20));

    // Drawing goes to the renderer with a device context; hit test and opacity are the renderer's.
    Graphics::CDIBBitmap bitmap(Core::C2DSize(30, 20), 32);
    std::unique_ptr<Graphics::IDrawSurface> surface(bitmap.CreateDrawSurface());
    ASSERT_TRUE(surface != nullptr);
    // Draws through the host's graphics and not the widget directly, since the handing over of the
    // context is what is tested. The scale is expected to be 1 in both directions.
    light.GetGraphics()->Draw(*surface);
    EXPECT_NE(widget->drawnInto, nullptr);
    EXPECT_EQ(widget->scaleX, 1.0);
    EXPECT_EQ(widget->scaleY, 1.0);
    // The points straddle the renderer's limit of ten columns. Both lie inside the 30 by 20
    // bounds, so the miss at 15 can only come from the renderer.
    EXPECT_TRUE(light.GetGraphics()->HitTest(Core::C2DPoint(5, 5)));
    EXPECT_FALSE(light.GetGraphics()->HitTest(Core::C2DPoint(15, 5)));
    EXPECT_FALSE(light.GetGraphics()->IsTransparent());

    // A preferred width of -1 keeps the current width; the renderer is told its new size.
    widget->width = -1;
    widget->height = 40;
    // Changing the fields has no effect until the widget asks for an update. The height goes from
    // 20 to 40, and the renderer is told the resulting width of 30, not the -1 it asked for.
    widget->notifier->UpdateSize();
    EXPECT_EQ(light.GetSize(), Core::C2DSize(30, 40));
    EXPECT_EQ(widget->givenWidth, 30);
    EXPECT_EQ(widget->givenHeight, 40);

    // What the widget handles stays with it; the rest goes on to the light widget's own target.
    GUI::CDragDropMouseEvent event(nullptr, 0, Core::C2DPoint(5, 5));
    light.GetMouseTarget()->OnLButtonDown(event);
    light.GetMouseTarget()->OnLButtonUp(event);
    light.GetMouseTarget()->OnLButtonClick(event);
    light.GetMouseTarget()->OnMouseMove(event);
    // Each name appears once, so the widget was asked once per event. The move is listed although
    // the widget declined it.
    EXPECT_EQ(widget->events, "down up click move");
}

class CustomWidgetInAWindow : public Tests::CSkinWindowFixture
{
protected:
    CustomWidgetInAWindow() : CSkinWindowFixture(200, 120) {}

    // The native window's place in the skin widget and its size; empty when it is not shown.
    struct SPlace
    {
        int x = 0, y = 0, width = 0, height = 0;
        // Compares all four numbers, so a place matches only if both position and size do.
        bool operator==(const SPlace&) const = default;
        // Lets a failed comparison print a place in readable form, such as "50x25 at 30,12".
        friend std::ostream& operator<<(std::ostream& out, const SPlace& p)
        {
            return out << p.width << "x" << p.height << " at " << p.x << "," << p.y;
        }
    };
    SPlace Place(Win32::HWND child)
    {
        // Moves and visibility changes may still wait in the message queue, so they are carried
        // out before the window is measured.
        Tests::PumpMessages();
        // A window also counts as invisible when one of its parents is hidden. The zeros returned
        // here equal a default SPlace.
        if (child == nullptr || !Win32::IsWindowVisible(child))
            return {};
        Win32::RECT rect{};
        Win32::GetWindowRect(child, &rect);
        // GetWindowRect answers in screen coordinates, so the corner is converted to the skin
        // widget's client area; the size needs no conversion. With the client area at 100,50 on
        // the screen, a window from 130,62 to 160,82 is at 30,12 and measures 30 by 20.
        Win32::POINT corner{rect.left, rect.top};
        Win32::ScreenToClient(widget.GetNativeHandle(), &corner);
        return {corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top};
    }
};

// The element's widget sits in a native window of its own at the element's place (what a hosted
// editor opens into), which follows the widget's size and the element's visibility.
TEST_F(CustomWidgetInAWindow, TheHostWindowIsANativeChildAtTheElementsPlace)
{
    CRecordingFactory factory;
    widget.GetFactory().GetHandler().RegisterCustomWidgetFactory("MY_WIDGET", &factory, 0);
    // The row's margins of 30 and 12 fix the expected place, and the renderer's 30 by 20 the
    // expected size. The model names w.visible, which is looked up further down.
    ASSERT_TRUE(LoadSkinText("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='w.visible'/></MODEL>"
                             "<ROW h_margin='30' v_margin='12'><MY_WIDGET id='w'/></ROW></SKIN>"))
        << Boxes();
    CRecordingWidget* custom = factory.last;
    ASSERT_TRUE(custom != nullptr && custom->hostWindow != nullptr && custom->notifier != nullptr);
    GUI::IWidget& host = *custom->hostWindow;
    // The published window must be a separate one, a direct child of the skin widget, and not the
    // skin widget itself.
    EXPECT_NE(&host, static_cast<GUI::IWidget*>(&widget));
    ASSERT_NE(host.GetNativeHandle(), nullptr);
    EXPECT_EQ(Win32::GetParent(host.GetNativeHandle()), widget.GetNativeHandle());
    EXPECT_EQ(Place(host.GetNativeHandle()), (SPlace{30, 12, 30, 20}));

    custom->width = 50;
    custom->height = 25;
    // The new size reaches the native window through the notifier, while its corner stays where
    // the margins put it.
    custom->notifier->UpdateSize();
    EXPECT_EQ(Place(host.GetNativeHandle()), (SPlace{30, 12, 50, 25}));

    auto* visible = FindInterface<DataModel::ICaptureParam>("w.visible", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(visible, nullptr);
    // Hiding gives the empty place. Showing it again must bring back 50 by 25, the size from
    // before, and not the original 30 by 20.
    visible->SetValue(0);
    EXPECT_EQ(Place(host.GetNativeHandle()), SPlace{});
    visible->SetValue(1);
    EXPECT_EQ(Place(host.GetNativeHandle()), (SPlace{30, 12, 50, 25}));
}

// A bare widget: no renderer, no mouse target, optionally a keyboard target that records.
class CBareWidget : public ICustomWidget, public ICustomKeyboardTarget
{
public:
    CBareWidget(std::string& events, bool keyboard) : events(events), keyboard(keyboard) {}
    // Recording the destructor lets the test see when the owner deletes the widget. This works
    // because the text belongs to the test and outlives the widget.
    ~CBareWidget() override { Log("destroyed"); }
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    bool Connect(IAppGuiConnect&) override { return true; }
    void Disconnect() override { Log("disconnect"); }
    ICustomNative2DRenderer* GetNativeRenderer() override { return nullptr; }
    ICustomKeyboardTarget* GetKeyboardTarget() override { return keyboard ? this : nullptr; }
    ICustomMouseTarget* GetMouseTarget() override { return nullptr; }
    // The comma expression logs first and then yields the answer.
    bool AcceptsKeyEvent(const GUI::IKeyEvent&) override { return Log("accepts"), true; }
    bool OnKeyDown(const GUI::IKeyEvent&) override { return Log("down"), true; }
    // Answers that the key was not handled, unlike OnKeyDown, and is logged all the same.
    bool OnKeyUp(const GUI::IKeyEvent&) override { return Log("up"), false; }
    void OnFocusGained(const GUI::IEvent&) override { Log("gained"); }
    void OnFocusLost(const GUI::IEvent&) override { Log("lost"); }

private:
    void Log(const char* name) { events += std::string(events.empty() ? "" : " ") + name; }
    // A reference to the caller's string, which must exist until the destructor has written its
    // last entry.
    std::string& events;
    bool keyboard;
};

// Wraps a widget that offers neither renderer nor mouse target, once without and once with a
// keyboard target. Size, hit test and transparency must then come from the wrapper's own defaults,
// and keyboard events must reach the widget only if it has a target for them.
TEST(CustomWidgetWrapper, WithoutRendererOrTargetsTheLightWidgetDecides)
{
    for (const bool keyboard : {false, true})
    {
        std::string events;
        {
            // The wrapper takes ownership of the widget, so leaving the inner block deletes both.
            CCustomWidgetWrapper wrapper(new CBareWidget(events, keyboard));
            Graphics::I2DGraphics& graphics = *wrapper.GetGraphics();
            wrapper.SetSize(Core::C2DSize(10, 5));
            // With no renderer to ask for a preferred size, an update must leave the 10 by 5 set
            // just before.
            wrapper.UpdateSize();
            EXPECT_EQ(wrapper.GetSize(), Core::C2DSize(10, 5));
            EXPECT_FALSE(graphics.HitTest(Core::C2DPoint(1, 1)));
            EXPECT_TRUE(graphics.IsTransparent());
            Graphics::CDIBBitmap bitmap(Core::C2DSize(10, 5), 32);
            std::unique_ptr<Graphics::IDrawSurface> surface(bitmap.CreateDrawSurface());
            // Has no result to check: drawing without a renderer simply has to return.
            graphics.Draw(*surface);

            GUI::CWin32NativeEvent native(nullptr, 0, 0, 0);
            GUI::CWin32KeyEvent key(native);
            GUI::Private::CEvent focus(native);
            GUI::IKeyboardTarget& target = *wrapper.GetKeyboardTarget();
            EXPECT_EQ(target.AcceptsKeyEvent(key), keyboard); // the light widget's own target accepts nothing here
            target.OnKeyDown(key);
            target.OnKeyUp(key);
            // The light widget's focus events arrive at the custom target under other names:
            // setting focus is logged as "gained" and losing it as "lost".
            target.OnSetFocus(focus);
            target.OnKillFocus(focus);
            wrapper.Disconnect();
        }
        // Read after the block so that "destroyed" is included. The order matters: the widget is
        // disconnected once, before it is deleted. Without a keyboard target none of the five
        // keyboard calls leaves a trace.
        EXPECT_EQ(events, keyboard ? "accepts down up gained lost disconnect destroyed" : "disconnect destroyed");
    }
}

} // namespace

} // namespace CustomWidgetElementsTestLocal
