/*
 * Feeds attribute lists to the steps that set fonts, images, buffering, blending and 3D objects,
 * and compares the results with expected values. The font, image and widget tests call a step
 * directly on a handler with no skin loaded; the 3D object test loads one to reach the published
 * parameters. Recording doubles replace the resource manager, the native widget and the 3D object,
 * so the checks see what the steps passed to them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../GUI/Win32TestHelpers.h"
#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/GUIWidgets/BitmapLightWidget.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/OpenGL/3DObject.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/MultiImageDrawer.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;

// The enclosing height is taken as already scaled. A plain size is scaled, 12 * 1.5 = 18; a
// percentage is not, 150% of 10 = 15; a signed size scales its step alone, 10 - 2 * 2 = 6. A
// font_size that cannot be read gives way to font_height, or leaves the enclosing 10.
TEST(SkinUIRenderAttributes, FontSizes)
{
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        double scale;
        int enclosing;
        int height;
    } cases[] = {
        {{{"font_size", "12"}}, 1.5, 10, 18},
        {{{"font_size", "150%"}}, 1.5, 10, 15},
        {{{"font_size", "+2"}}, 1, 10, 12},
        {{{"font_size", "-2"}}, 2, 10, 6},
        {{{"font_height", "14"}}, 2, 10, 28},
        {{{"font_size", "x"}, {"font_height", "7"}}, 1, 10, 7},
        {{{"font_size", "big"}}, 1, 10, 10},
        // Relative sizes never reach 0 (which the font layer would take as its default size).
        {{{"font_size", "-2"}}, 1, 1, 1},
        {{{"font_size", "-20"}}, 1, 10, 1},
        {{{"font_size", "5%"}}, 1, 10, 1},
    };
    for (const SCase& c : cases)
    {
        Tests::SProbeSkin f;
        f.handler.SetPixelScaleFactor(c.scale);
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : c.attributes)
            attributes.SetValue(name, value);
        Graphics::CFontDescription font;
        // Enclosing height and mode agree, so a relative size logs no mixing message, which the
        // last check in the loop relies on.
        font.SetHeight(c.enclosing, Graphics::kFontHeightCell);
        int mode = Graphics::kFontHeightCell;
        SkinUI::ApplyFontAttributes(f.handler, font, mode, attributes);
        EXPECT_EQ(font.GetHeight(), c.height) << c.attributes[0].second << " scale " << c.scale;
        EXPECT_EQ(f.Messages(1), "");
    }
}

// The enclosing height is in cell mode while the element asks for character mode, so +1 gives 10 +
// 1 = 11 without converting between the modes, and a message tells of the mix.
TEST(SkinUIRenderAttributes, FontStyleWordsAndMixedModes)
{
    Tests::SProbeSkin f;
    Containers::CNamedAttributes attributes;
    attributes.SetValue("font_size_mode", "character");
    attributes.SetValue("font_size", "+1");
    attributes.SetValue("font_weight", "bold");
    attributes.SetValue("font_style", "italic");
    attributes.SetValue("text_decoration", "underline");
    attributes.SetValue("font_quality", "Cleartype"); // words compare exactly
    attributes.SetValue("font_face", "Sans");
    Graphics::CFontDescription font;
    font.SetHeight(10, Graphics::kFontHeightCell);
    font.SetQuality(3);
    int mode = Graphics::kFontHeightCell;
    SkinUI::ApplyFontAttributes(f.handler, font, mode, attributes);
    EXPECT_EQ(font.GetHeight(), 11);
    EXPECT_EQ(mode, Graphics::kFontHeightCharacter);
    EXPECT_EQ(font.GetHeightMode(), Graphics::kFontHeightCharacter);
    EXPECT_EQ(font.GetWeight(), 700);
    EXPECT_TRUE(font.IsItalic());
    EXPECT_TRUE(font.IsUnderline());
    EXPECT_EQ(font.GetQuality(), 3);
    EXPECT_STREQ(font.GetFaceName(), "Sans");
    EXPECT_NE(f.Messages(1).find("font_size=+1: mixing font size modes may result in unexpected font size"),
              std::string::npos)
        << f.Messages(1);
}

// A word the table does not hold gives 2, as a null word does. Multiply with a capital is such a
// word, while multiply gives 14.
TEST(SkinUIRenderAttributes, DrawingCodeTables)
{
    EXPECT_EQ(SkinUI::ParseCompositingOperator("multiply"), 14);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("Multiply"), 2);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("clear"), 0);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("plus"), 12);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("value"), 28);
    EXPECT_EQ(SkinUI::ParseCompositingOperator(nullptr), 2);
}

// A resource manager that records what it is asked for. Pictures are 10 x 10 ("big" ones
// 40 x 30); PNG pictures have transparency; names with "missing" fail to load.
struct SRecordingResources : Graphics::IGraphicResourcesManager
{
    // Size and transparency follow from the path alone, so no picture file is read. The ending is
    // compared exactly: .PNG would count as opaque.
    struct SPicture : Graphics::CEmptyResource
    {
        SPicture(std::string path) : path(std::move(path)) {}
        Core::C2DSize GetSize() const override
        {
            return path.find("big") != std::string::npos ? Core::C2DSize(40, 30) : Core::C2DSize(10, 10);
        }
        bool HasTransparency() override { return path.ends_with(".png"); }
        std::string path;
    };
    // Writes a call as kind, path and the first three characters of the scale: 3 gives @3.0, and
    // 16 gives @16. with its dot. The call is stored before the missing check, so failed loads are
    // listed too. The caller owns the returned picture.
    Graphics::ISharedImageResource* Record(std::string call, const char* path, double scale)
    {
        calls.push_back(call + " " + path + " @" + std::to_string(scale).substr(0, 3));
        return std::string(path).find("missing") != std::string::npos ? nullptr : new SPicture(path);
    }
    void Lock() override {}
    void Unlock() override {}
    // The bitmap getters return null and record nothing, so a step that used them instead would
    // show up as a missing call.
    Graphics::ISharedBitmap* GetMonochromeBitmap(const char*, double) override { return nullptr; }
    Graphics::ISharedBitmap* GetAlphaBitmap(const char*, double) override { return nullptr; }
    Graphics::ISharedBitmap* GetBitmap(const char*, double, bool*) override { return nullptr; }
    Graphics::ISharedBitmap* GetMaskedBitmap(const char*, const char*, double, bool*) override { return nullptr; }
    Graphics::ISharedImageResource* GetMonochromeResource(const char* path, double scale) override
    {
        return Record("mono", path, scale);
    }
    Graphics::ISharedImageResource* GetAlphaResource(const char* path, double scale) override
    {
        return Record("alpha", path, scale);
    }
    Graphics::ISharedImageResource* GetImageResource(const char* path, double scale) override
    {
        return Record("image", path, scale);
    }
    Graphics::ISharedImageResource* GetMaskedImageResource(const char* path, const char* mask, double scale) override
    {
        // An empty mask leaves nothing after the equals sign, which is how the tables show that no
        // mask file was used. The mask must not be null, since it is appended to a string.
        return Record(std::string("image mask=") + mask, path, scale);
    }
    Graphics::ISharedBitmap* GetScaledBitmap(const char*, double, bool) override { return nullptr; }
    void Purge(bool) override {}
    void Collect() override {}
    void SetCacheLimit(int64_t) override {}

    std::vector<std::string> calls;
};

struct SImageFixture
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SRecordingResources resources;
    AppEngine::CSkinUIElementsHandler handler{&log, &parser, &ui, &resources, nullptr};
};

Containers::CNamedAttributes MakeAttributes(const std::vector<std::pair<const char*, const char*>>& values)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    return attributes;
}

// The calls are compared as a whole list, so an extra load or a changed order fails as well.
// Without a mouse mask file in use, a picture with transparency is loaded once more as alpha to
// serve as the mask, unless opaque_mouse_mask is set; an opaque picture gives none. A picture that
// fails to load ends the step before the mouse mask is asked for.
TEST(SkinUIRenderAttributes, ImageMasksAndMouseMasks)
{
    using Calls = std::vector<std::string>;
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        Calls calls;
        bool image, mouseMask;
    } cases[] = {
        // A PNG carries its own alpha: no mask file, its transparency is the mouse mask.
        {{{"image", "/s/a.png"}, {"image_mask", "/s/m.bmp"}},
         {"image mask= /s/a.png @1.0", "alpha /s/a.png @1.0"},
         true,
         true},
        {{{"image", "/s/a.png"}, {"image_mask", "/s/m.bmp"}, {"ignore_mask_file", "false"}},
         {"image mask=/s/m.bmp /s/a.png @1.0", "alpha /s/a.png @1.0"},
         true,
         true},
        {{{"image", "/s/a.bmp"}, {"image_mask", "/s/m.bmp"}, {"image_mouse_mask", "/s/mm.bmp"}},
         {"image mask=/s/m.bmp /s/a.bmp @1.0", "mono /s/mm.bmp @1.0"},
         true,
         true},
        {{{"image", "/s/a.png"}, {"image_mouse_mask", "/s/mm.bmp"}, {"opaque_mouse_mask", "true"}},
         {"image mask= /s/a.png @1.0"},
         true,
         false},
        // Mask files ignored, and an opaque picture is no mouse mask of its own.
        {{{"image", "/s/a.bmp"}, {"image_mask", "/s/m.bmp"}, {"image_mouse_mask", "/s/mm.bmp"},
          {"ignore_mask_files", "true"}},
         {"image mask= /s/a.bmp @1.0"},
         true,
         false},
        {{{"image", "/s/a.bmp"}, {"image_mask", "/s/m.bmp"}, {"ignore_mask_file", "1"}},
         {"image mask= /s/a.bmp @1.0"},
         true,
         false},
        {{{"image", "/s/missing.png"}, {"image_mouse_mask", "/s/mm.bmp"}}, {"image mask= /s/missing.png @1.0"}, false,
         false},
        {{{"image_mask", "/s/m.bmp"}}, {}, false, false},
        {{{"image", "/s/a.bmp"}, {"image_scaling", "1.5"}}, {"image mask= /s/a.bmp @3.0"}, true, false},
        // A hostile scaling loads the picture at most 16 times its size.
        {{{"image", "/s/a.bmp"}, {"image_scaling", "1e9"}}, {"image mask= /s/a.bmp @16."}, true, false},
    };
    for (const SCase& c : cases)
    {
        SImageFixture f;
        // Scaling rows must put image_scaling last to get the pixel scale of 2. Then 1.5 * 2 = 3
        // is recorded as @3.0, and 1e9 * 2 is cut to 16, recorded as @16. with its dot.
        if (c.attributes.back().first == std::string("image_scaling"))
            f.handler.SetPixelScaleFactor(2);
        std::unique_ptr<Graphics::ISharedImageResource> image, mouseMask;
        SkinUI::LoadImageAttribute(f.handler, MakeAttributes(c.attributes), {"image"}, image, mouseMask);
        EXPECT_EQ(f.resources.calls, c.calls) << c.attributes[0].second;
        EXPECT_EQ(image != nullptr, c.image) << c.attributes[0].second;
        EXPECT_EQ(mouseMask != nullptr, c.mouseMask) << c.attributes[0].second;
    }
}

// Keeps the last value passed to each setter and still forwards it to the base class. The fields
// start at -1, so a row can tell a setter that was never called from one called with 0.
struct SRenderWidget : GUI::CWidget
{
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, true, 0);
    }
    void SetDoubleBuffered(int mode) override
    {
        buffer = mode;
        GUI::CWidget::SetDoubleBuffered(mode);
    }
    void SetImmediateUpdate(bool immediate) override
    {
        immediateUpdate = immediate ? 1 : 0;
        GUI::CWidget::SetImmediateUpdate(immediate);
    }
    int buffer = -1, immediateUpdate = -1;
};

// Native buffering is 2 by default, 1 for the offscreen type card and 0 for none, and a false
// buffered wins over card. A redraw_priority word decides the immediate update whatever the UI's
// refresh priority. Without the word, the row with refresh priority 2 expects 1, and the rows with
// 0 expect -1, an uncalled setter.
TEST(SkinUIRenderAttributes, NativeAndLightWidgetRendering)
{
    using namespace Velmo::Win32;
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        int refreshPriority;
        int buffer, immediateUpdate;
    } cases[] = {
        {{{"id", "w"}}, 0, 2, -1},
        {{{"offscreen_type", "card"}}, 0, 1, -1},
        {{{"offscreen_type", "none"}}, 0, 0, -1},
        {{{"offscreen_type", "card"}, {"buffered", "false"}}, 0, 0, -1},
        {{{"anti_flicker", "no"}}, 0, 0, -1},
        {{{"buffered", "true"}}, 2, 2, 1},
        {{{"redraw_priority", "low"}}, 2, 2, 0},
        {{{"redraw_priority", "high"}}, 0, 2, 1},
        {{{"drag_source_ids", "x"}}, 0, 2, -1},
    };
    Tests::Recorder recorder;
    HWND top = Tests::CreateRecordingWindow(&recorder, nullptr, 0, {0, 0, 50, 50});
    for (const SCase& c : cases)
    {
        SImageFixture f;
        f.ui.SetRefreshPriority(c.refreshPriority);
        SRenderWidget widget;
        ASSERT_TRUE(widget.CreateChildWindow(top, false, true, 0));
        EXPECT_TRUE(SkinUI::ApplyNativeWidgetRenderAttributes(f.handler, widget, MakeAttributes(c.attributes), true));
        EXPECT_EQ(widget.buffer, c.buffer) << c.attributes[0].first;
        EXPECT_EQ(widget.immediateUpdate, c.immediateUpdate) << c.attributes[0].first;
        EXPECT_TRUE(widget.IsMouseSensitive());
    }
    DestroyWindow(top);

    // For light widgets, buffered outranks anti_flicker: false with true leaves buffering off. An
    // unknown blend word gives 2, the same value as no blend_mode.
    struct SLightCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        bool buffered;
        int blend;
    } lightCases[] = {
        {{{"buffered", "true"}, {"blend_mode", "multiply"}}, true, 14},
        {{{"anti_flicker", "true"}}, true, 2},
        {{{"buffered", "false"}, {"anti_flicker", "true"}}, false, 2},
        {{{"blend_mode", "unknown"}}, false, 2},
    };
    for (const SLightCase& c : lightCases)
    {
        SImageFixture f;
        GUI::LightWidgets::CBitmapLightWidget widget;
        EXPECT_TRUE(SkinUI::ApplyLightWidgetRenderAttributes(f.handler, widget, MakeAttributes(c.attributes), false));
        EXPECT_EQ(widget.IsDoubleBuffered(), c.buffered) << c.attributes[0].first;
        EXPECT_EQ(widget.GetBlendMode(), c.blend) << c.attributes[0].first;
    }
}

// A bare 3D object that stores what it is told. Opacity and visibility report a change through the
// event; a new position does not.
struct SProbe3DObject : GUI::OpenGL::I3DObject
{
    void SetVisible(bool value) override { visible = value; changed.Notify(); }
    bool IsVisible() const override { return visible; }
    void SetOpacity(float value) override { opacity = value; changed.Notify(); }
    float GetOpacity() const override { return opacity; }
    // Reads three floats, so the caller's array must hold that many. The vector stays empty until
    // the first call.
    void SetPosition(const float xyz[3]) override { position = {xyz[0], xyz[1], xyz[2]}; }
    void Draw() override {}
    void AddChild(I3DObject*, I3DObject*) override {}
    Core::IEventProvider& GetChangedEvent() override { return changed; }
    bool visible = true;
    float opacity = 1;
    std::vector<float> position;
    Core::CEventProvider changed;
};

// Applies attributes to one object with an id and one without, then drives the first through its
// published parameters. Both are declared before the skin so that they outlive the parameters that
// refer to them.
TEST(SkinUIRenderAttributes, ThreeDObjectAttributesAndObjects)
{
    SProbe3DObject object, unnamed;
    Tests::SProbeSkin f;
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='o' opacity='0.25' visible='false' x_position='1' z_position='-2.5'/>"
                       "<PROBE opacity='3'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           return SkinUI::Apply3DObjectAttributes(
                               h, attributes.GetValue("id") != nullptr ? object : unnamed, attributes);
                       }))
        << f.Messages(0);
    EXPECT_FLOAT_EQ(object.opacity, 0.25f);
    EXPECT_FALSE(object.visible);
    // y_position is absent and arrives as 0.
    EXPECT_EQ(object.position, (std::vector<float>{1, 0, -2.5f}));
    // An opacity of 3 does not get through; the object ends at 1, where it also started.
    EXPECT_FLOAT_EQ(unnamed.opacity, 1);
    auto* opacity = f.Find<DataModel::ICaptureParam>("o.opacity", DataModel::InterfaceIds::CaptureParam);
    auto* visible = f.Find<DataModel::ICaptureParam>("o.visible", DataModel::InterfaceIds::CaptureParam);
    ASSERT_TRUE(opacity != nullptr && visible != nullptr);
    EXPECT_DOUBLE_EQ(opacity->GetValue(), 0.25);
    // The attribute's value becomes the parameter's default, rather than the object's initial 1.
    EXPECT_DOUBLE_EQ(opacity->GetInfo().GetDefault(), 0.25);
    visible->SetValue(1);
    EXPECT_TRUE(object.visible);
    // The text is a new array that the caller must release, hence the owning pointer.
    std::unique_ptr<char[]> text(visible->GetValueAsText());
    EXPECT_STREQ(text.get(), "true");
    opacity->SetValue(0.5);
    EXPECT_FLOAT_EQ(object.opacity, 0.5f);
}

} // namespace
