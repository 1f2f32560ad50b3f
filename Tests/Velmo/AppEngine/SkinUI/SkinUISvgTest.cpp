/*
 * Loads inline svg elements into a skin whose root is a plain light widget, and checks both the
 * widgets that result and the objects the model exposes for them. The root is handed to the
 * handler before loading, so pictures become its children and can be counted. It is declared
 * before the skin and therefore outlives it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SkinUIProbeSkin.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/GUI/LightWidget.h"

namespace
{

using namespace Velmo;

int ChildCount(GUI::ILightWidget& widget)
{
    // The caller owns the iterator. It covers direct children and does not descend into them.
    std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(widget.GetChildren());
    int count = 0;
    for (children->Begin(); !children->IsAtEnd(); children->Next())
        ++count;
    return count;
}

TEST(SkinUISvg, PicturesDrawAndEmptyOnesLoadWithoutError)
{
    struct SCase
    {
        const char* skin;
        int pictures;
    } cases[] = {
        {"<SKIN><svg/></SKIN>", 0},
        {"<SKIN><svg width='4' height='4'></svg></SKIN>", 0},
        {"<SKIN><svg width='8' height='8'><rect x='0' y='0' width='4' height='4' fill='red'/></svg>"
         "<svg viewBox='0 0 2 2'><circle cx='1' cy='1' r='1'/></svg></SKIN>",
         2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.skin);
        GUI::LightWidgets::CGraphicsLightWidget root(nullptr, 0);
        Tests::SProbeSkin f;
        AppEngine::CSkinUIElementsHandler::CHandlerState state;
        state.lightWidget = &root;
        f.handler.SetRootState(state);
        EXPECT_TRUE(f.Load(c.skin, {}));
        EXPECT_EQ(f.Messages(0), "");
        EXPECT_EQ(ChildCount(root), c.pictures);
        // Takes the pictures off while the skin that made them still exists.
        root.RemoveAllChildren();
    }
}

TEST(SkinUISvg, PictureTextAndCurrentColourAreModelObjects)
{
    GUI::LightWidgets::CGraphicsLightWidget root(nullptr, 0);
    Tests::SProbeSkin f;
    AppEngine::CSkinUIElementsHandler::CHandlerState state;
    state.lightWidget = &root;
    f.handler.SetRootState(state);
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<svg id='pic' viewBox='0 0 2 2'><circle cx='1' cy='1' r='1'/></svg></SKIN>",
                       {}))
        << f.Messages(0);
    auto* inner = f.Find<DataModel::ICaptureString>("pic.innerSVG", DataModel::InterfaceIds::CaptureString);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(std::string(inner->GetValue()).find("<circle"), std::string::npos) << inner->GetValue();
    // Replaces the content; reading it back must give the new markup.
    inner->SetValue("<rect x='0' y='0' width='1' height='1'/>");
    EXPECT_NE(std::string(inner->GetValue()).find("<rect"), std::string::npos);

    struct SCase
    {
        double written;
        double read;
    } cases[] = {{0.5, 128 / 255.0}, {2, 1}, {-1, 0}};
    // A channel is kept in 8 bits and limited to 0 to 1: 0.5 * 255 is 127.5, which rounds to 128,
    // so 128 / 255 is read back. Writing 2 reads as 1, and -1 as 0.
    auto* red = f.Find<DataModel::ICaptureParam>("pic.currentcolor.r", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(red, nullptr);
    for (const SCase& c : cases)
    {
        red->SetValue(c.written);
        EXPECT_NEAR(red->GetValue(), c.read, 1e-6) << c.written;
    }
}

} // namespace
