/*
 * Turns the image and drawing attributes of skin elements into loaded pictures and widget
 * settings. Image loading finds the picture file through the parser, then decides whether a
 * drawing mask and a mouse mask go with it; the image state function repeats this for each state
 * and fills the drawer's catalog. The two widget functions set buffering and redraw behaviour and
 * then end in the common interaction step, whose result they return.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIRenderAttributes.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/SkinUIInteraction.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/MultiImageDrawer.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// An array-new path of the skin parser, or empty.
std::string TakePath(char* path)
{
    // The text is copied before the array is freed. A null path gives an empty string, which
    // callers read as "no file".
    std::string text(path != nullptr ? path : "");
    delete[] path;
    return text;
}

// Pictures that carry their own alpha need no separate mask file.
bool HasOwnAlphaFormat(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a folder: "skin.v2/knob" has no
    // extension, while "skin.v2/knob.PNG" matches below, where case is ignored.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const char* extension = path.c_str() + dot;
    return strcasecmp(extension, ".png") == 0 || strcasecmp(extension, ".svg") == 0;
}

// The drag image of a native widget: the widget and its child windows as drawn now.
class CRecursiveWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    explicit CRecursiveWidgetGraphics(GUI::IWidget& widget) : widget(widget) {}
    // Draws the widget afresh at each call, so the drag image shows its current look and not a
    // stored copy.
    void Draw(Graphics::IDrawSurface& surface) override { widget.GetRecursiveDrawer().Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) const override
    {
        // The whole rectangle counts as hit, with the far edges excluded: at 40 by 20, (39, 19) is
        // inside and (40, 19) is not.
        const Core::C2DSize size = widget.GetSize();
        return point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height;
    }
    bool IsTransparent() const override { return false; }
    Core::C2DSize GetSize() const override { return widget.GetSize(); }

private:
    // Not owned: the widget must still exist whenever this graphics is drawn or measured.
    GUI::IWidget& widget;
};

} // namespace

void LoadImageAttribute(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                        const std::vector<const char*>& parts, std::unique_ptr<Graphics::ISharedImageResource>& image,
                        std::unique_ptr<Graphics::ISharedImageResource>& mouseMask)
{
    // Cleared first, so each early return below leaves the caller with null instead of a resource
    // from an earlier call.
    image.reset();
    mouseMask.reset();
    CSkinParser* parser = handler.GetParser();
    Graphics::IGraphicResourcesManager* resources = handler.GetGraphicResources();
    if (parser == nullptr || resources == nullptr || parts.empty())
        return;

    const bool ignoreMasks = attributes.IsTrue("ignore_mask_files");
    // "ignore_mask_files" covers both masks; the two singular attributes switch off one each.
    const bool ignoreImageMask = ignoreMasks || attributes.IsTrue("ignore_mask_file");
    const bool ignoreMouseMaskFile = ignoreMasks || attributes.IsTrue("ignore_mouse_mask_file");
    const bool opaqueMouseMask = attributes.IsTrue("opaque_mouse_mask");
    // The factors multiply: a pixel scale of 2 with "image_scaling" 0.5 loads the picture at 1.0.
    const double scale = handler.GetPixelScaleFactor() * attributes.GetDouble("image_scaling", 1.0);

    const std::string imagePath = TakePath(parser->FindFileAttribute(attributes, parts));
    if (imagePath.empty())
        return;
    std::string maskPath;
    // A .png or .svg normally skips the mask lookup, but an explicit false in "ignore_mask_file"
    // forces it. Other formats look for a mask unless told to ignore it, and "ignore_mask_files"
    // overrides both cases.
    if (!ignoreImageMask && (attributes.IsFalse("ignore_mask_file") || !HasOwnAlphaFormat(imagePath)))
        maskPath = TakePath(parser->FindDerivedFileAttribute(attributes, parts, {"_mask"}));

    image.reset(resources->GetMaskedImageResource(imagePath.c_str(), maskPath.c_str(), scale));
    // An opaque mouse mask means no mask at all, so mouseMask stays null, as it does when the
    // picture could not be loaded.
    if (opaqueMouseMask || image == nullptr)
        return;
    std::string mousePath;
    if (!ignoreMouseMaskFile)
        mousePath = TakePath(parser->FindDerivedFileAttribute(attributes, parts, {"_mouse", "_mask"}));
    // A mouse mask file wins over the picture's alpha. Without one, a transparent picture supplies
    // its own alpha as the mask, and an opaque picture gets none.
    if (mousePath.empty() && image->HasTransparency())
        mouseMask.reset(resources->GetAlphaResource(imagePath.c_str(), scale));
    else if (!mousePath.empty())
        mouseMask.reset(resources->GetMonochromeResource(mousePath.c_str(), scale));
}

bool ApplyImageStateAttributes(CSkinUIElementsHandler& handler, Graphics::CMultiImageDrawer& drawer,
                               const Containers::IConstNamedAttributes& attributes)
{
    // The normal state has no suffix and reads plain "image"; the others add theirs, as in "image"
    // plus "_hover".
    static constexpr std::pair<int, const char*> kStates[] = {{kImageStateNormal, nullptr},
                                                              {kImageStateDisabled, "_disabled"},
                                                              {kImageStateHover, "_hover"},
                                                              {kImageStateFocus, "_focus"},
                                                              {kImageStatePushed, "_pushed"}};
    Graphics::CDynamicImageCatalog& catalog = drawer.GetCatalog();
    // The catalog only grows here, so a drawer that already has more images keeps them.
    if (catalog.GetCount() < kImageStateCount)
        catalog.SetCount(kImageStateCount);
    for (const auto& [state, suffix] : kStates)
    {
        std::vector<const char*> parts{"image"};
        if (suffix != nullptr)
            parts.push_back(suffix);
        std::unique_ptr<Graphics::ISharedImageResource> image, mouseMask;
        LoadImageAttribute(handler, attributes, parts, image, mouseMask);
        // A state without a picture leaves its catalog entry untouched. release() gives both
        // resources up to the catalog, so the local pointers don't delete them.
        if (image != nullptr)
            catalog.SetImage(state, image.release(), mouseMask.release());
    }
    // Has to follow the loop, since the size is taken from the images just set.
    drawer.FitSizeToImages();
    return true;
}

bool ApplyLightWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::ILightWidget& widget,
                                      const Containers::IConstNamedAttributes& attributes,
                                      bool mouseSensitiveByDefault)
{
    // "buffered" decides alone when present: "buffered" false with "anti_flicker" true does not
    // turn buffering on. Nothing here turns it off either.
    if (attributes.GetValue("buffered") != nullptr ? attributes.IsTrue("buffered")
                                                   : attributes.IsTrue("anti_flicker"))
        widget.SetDoubleBuffered(true);
    if (const char* blend = attributes.GetValue("blend_mode"))
        widget.SetBlendMode(ParseCompositingOperator(blend));
    return ApplyInteractionAttributes(handler, widget, attributes, mouseSensitiveByDefault, nullptr);
}

bool ApplyNativeWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::IWidget& widget,
                                       const Containers::IConstNamedAttributes& attributes,
                                       bool mouseSensitiveByDefault)
{
    // 2 unless "offscreen_type" says otherwise: "card" gives 1, "none" gives 0, and unknown values
    // keep 2.
    int offscreen = 2;
    if (attributes.AttributeEquals("offscreen_type", "card"))
        offscreen = 1;
    else if (attributes.AttributeEquals("offscreen_type", "none"))
        offscreen = 0;
    // Checked last so that it beats the type: "card" with "buffered" false ends at 0. Either
    // attribute is enough, but a missing one has no effect.
    if ((attributes.GetValue("anti_flicker") != nullptr && !attributes.IsTrue("anti_flicker")) ||
        (attributes.GetValue("buffered") != nullptr && !attributes.IsTrue("buffered")))
        offscreen = 0;
    widget.SetDoubleBuffered(offscreen);

    ISkinUI* ui = handler.GetSkinUI();
    // A given "redraw_priority" settles it, and anything but "high" means false. Without it, a
    // skin UI priority above 1 turns immediate update on, and a lower one leaves the widget's
    // setting alone.
    if (attributes.GetValue("redraw_priority") != nullptr)
        widget.SetImmediateUpdate(attributes.AttributeEquals("redraw_priority", "high"));
    else if (ui != nullptr && ui->GetRefreshPriority() > 1)
        widget.SetImmediateUpdate(true);

    Graphics::I2DGraphics* dragImage = nullptr;
    // The drag image is made only for a widget that can be a drag source and only when there is a
    // skin UI to keep it; otherwise null is passed on.
    if (attributes.GetValue("drag_source_ids") != nullptr && ui != nullptr)
    {
        auto* graphics = new CRecursiveWidgetGraphics(widget);
        ui->AddReleasable(new CoreUtilities::TDestroyAdapter<CRecursiveWidgetGraphics>(graphics));
        dragImage = graphics;
    }
    return ApplyInteractionAttributes(handler, widget, attributes, mouseSensitiveByDefault, dragImage);
}

} // namespace Velmo::AppEngine::SkinUI
