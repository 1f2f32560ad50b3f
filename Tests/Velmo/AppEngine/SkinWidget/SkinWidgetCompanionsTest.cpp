/*
 * Checks three pieces that work together to show a skin and take its clicks: a graphics wrapper
 * whose content can be exchanged, a mouse target that turns clicks into commands, and a light
 * widget built on both. Small fakes play the inner graphics, the click and the next mouse target;
 * they return fixed answers or count calls. Where a test attaches a listener or inner graphics
 * that live on its stack, it detaches them before they go out of scope.
 */
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Velmo/GUI/Event.h"

namespace
{

using Velmo::AppEngine::CSkinWidgetMouseTarget;
using Velmo::AppEngine::GraphicsWrapper;
using Velmo::Tests::CFunctionCommand;
namespace Core = Velmo::Core;

// Opaque graphics with a fixed size of 3 x 4, so that a size read through a wrapper or widget can
// be recognised as this one. The redraw event is a public field for tests to raise directly.
struct SGraphics : Velmo::Graphics::I2DGraphics
{
    void Draw(Velmo::Graphics::IDrawSurface&) override { ++draws; }
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double) override { return true; }
    Core::C2DSize GetSize() const override { return Core::C2DSize(3, 4); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    void SetSize(const Core::C2DSize&) override {}
    Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() override { return redraw; }
    bool IsTransparent() const override { return false; }
    void ExcludeFromClip(Velmo::Graphics::IDrawSurface&, const Core::C2DPoint&, const Core::C2DRectangle&) override {}
    void SetScaleFactor(double) override {}
    int draws = 0;
    Core::TArgEventProvider<const Core::C2DRectangle&> redraw;
    Core::CEventProvider sizeChanged;
};

struct SRedrawCounter : Core::TIArgCommand<const Core::C2DRectangle&>
{
    void Execute(const Core::C2DRectangle&) override { ++count; }
    int count = 0;
};

// Listeners register with the wrapper, so the wrapper has to move its own subscription at an
// exchange. Four redraws are raised here and two are counted: the ones from first and second while
// each was inside.
TEST(GraphicsWrapper, ForwardsToItsInnerGraphicsAndKeepsItsListenersAcrossAnExchange)
{
    GraphicsWrapper wrapper;
    EXPECT_TRUE(wrapper.IsTransparent());
    EXPECT_FALSE(wrapper.HitTest(Core::C2DPoint()));
    EXPECT_TRUE(wrapper.SetOpacity(0.5)); // nothing to make see-through: accepted
    SRedrawCounter redraws;
    wrapper.GetRedrawEvent().AddListener(redraws);

    SGraphics first;
    SGraphics second;
    // SetGraphics returns what was held until now: null here, then &first, then &second.
    EXPECT_EQ(wrapper.SetGraphics(&first), nullptr);
    EXPECT_FALSE(wrapper.IsTransparent());
    EXPECT_EQ(wrapper.GetSize(), Core::C2DSize(3, 4));
    first.redraw.Notify(Core::C2DRectangle());
    EXPECT_EQ(wrapper.SetGraphics(&second), &first);
    first.redraw.Notify(Core::C2DRectangle()); // disconnected
    second.redraw.Notify(Core::C2DRectangle());
    EXPECT_EQ(redraws.count, 2);
    // second is declared after the wrapper and so destroyed before it; emptying the wrapper keeps
    // it from holding a dangling pointer.
    EXPECT_EQ(wrapper.SetGraphics(nullptr), &second);
    second.redraw.Notify(Core::C2DRectangle());
    EXPECT_EQ(redraws.count, 2);
    wrapper.GetRedrawEvent().RemoveListener(redraws);
}

struct SClick : Velmo::GUI::IMouseEvent
{
    explicit SClick(bool control) : control(control) {}
    Velmo::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    Core::C2DPoint GetPosition() const override { return Core::C2DPoint(); }
    bool IsModifierDown(int modifier) const override { return modifier == 3 && control; }
    bool IsButtonDown(int) const override { return false; }
    bool IsAnyButtonDown() const override { return false; }
    bool control;
};

struct SNext : Velmo::GUI::CMouseTarget
{
    void OnLButtonClick(const Velmo::GUI::IMouseEvent&) override { ++leftClicks; }
    int leftClicks = 0;
};

// A command set for the right click takes the place of the default instead of running before it:
// runs goes to 1 while defaults stays at 2. Control + left click counts as a right click and is
// not passed on, so next sees one left click.
TEST(SkinWidgetMouseTarget, RightClickRunsTheCommandThenTheDefault)
{
    SNext next;
    CSkinWidgetMouseTarget target(&next);
    target.OnRButtonClick(SClick(false)); // nothing set: nothing happens
    int runs = 0;
    int defaults = 0;
    // The second argument is 1 for this command made with new and 0 for the local one below, which
    // must not be deleted.
    target.SetDefaultRightClickCommand(new CFunctionCommand([&] { ++defaults; }), 1);
    target.OnRButtonClick(SClick(false));
    target.OnLButtonClick(SClick(true)); // Control + left click
    EXPECT_EQ(defaults, 2);
    CFunctionCommand own([&] { ++runs; });
    target.SetRightClickCommand(&own, 0);
    target.OnRButtonClick(SClick(false));
    target.OnLButtonClick(SClick(false)); // a plain left click goes on
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(defaults, 2);
    EXPECT_EQ(next.leftClicks, 1);
    EXPECT_EQ(target.GetRightClickCommand(), &own);
}

// The root light widget draws what its wrapper holds and adds the right click to its own
// input handling.
TEST(InternalSkinLightWidget, ShowsItsWrappedGraphicsAndTakesTheRightClick)
{
    // The widget's graphics is its wrapper from construction on; only what the wrapper holds
    // changes.
    Velmo::AppEngine::CInternalSkinLightWidget widget;
    EXPECT_EQ(widget.GetGraphics(), &widget.GetGraphicsWrapper());
    EXPECT_TRUE(widget.GetGraphics()->IsTransparent()); // nothing inside yet
    SGraphics inner;
    EXPECT_EQ(widget.GetGraphicsWrapper().SetGraphics(&inner), nullptr);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(3, 4));
    EXPECT_FALSE(widget.GetGraphics()->IsTransparent());

    EXPECT_EQ(widget.GetMouseTarget(), &widget.GetSkinMouseTarget());
    int defaults = 0;
    widget.GetSkinMouseTarget().SetDefaultRightClickCommand(new CFunctionCommand([&] { ++defaults; }), 1);
    widget.GetMouseTarget()->OnRButtonClick(SClick(false));
    EXPECT_EQ(defaults, 1);
    int buttons = 0;
    struct SCount : Core::TIArgCommand<const Velmo::GUI::IMouseEvent&>
    {
        explicit SCount(int& n) : n(n) {}
        void Execute(const Velmo::GUI::IMouseEvent&) override { ++n; }
        int& n;
    } onButton(buttons);
    widget.GetMouseButtonEvent().AddListener(onButton);
    widget.GetMouseTarget()->OnLButtonDown(SClick(false)); // reaches the widget's own input handling
    widget.GetMouseButtonEvent().RemoveListener(onButton);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(widget.GetGraphicsWrapper().SetGraphics(nullptr), &inner);
}

} // namespace
