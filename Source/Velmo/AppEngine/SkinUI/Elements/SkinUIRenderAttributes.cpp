/*
 * Turns the attributes of a skin element into render settings for light widgets, native widgets
 * and 3-D objects, and loads an element's picture with its mouse mask. Constant rules say how an
 * attribute's text is read; the functions read through them and pass the values to the widget or
 * object. Both widget paths apply their buffering settings first, then go through
 * ApplyInteractionAttributes with a drag image that is built only for drag sources. The 3-D path
 * places the object and then exposes its opacity and visibility to the skin model, so the exposed
 * defaults reflect the placement.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"
#include "Velmo/AppEngine/SkinUI/Elements/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIInteraction.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/GUI/OpenGL/3DObject.h"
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

using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeValue;

// Where a 3-D object sits and how it shows.
struct S3DPlacement
{
    float opacity = 1;
    bool visible = true;
    float position[3] = {0, 0, 0};
};

// Opaque (clamped to 0 .. 1), visible unless told not to, at the origin unless placed.
constexpr UIAttributeTables::TAttribute<S3DPlacement> k3DPlacementAttributes[] = {
    {{"opacity", ERead::kFloat, 1},
     [](S3DPlacement& p, const SAttributeValue& v) { p.opacity = std::clamp(v.single, 0.0f, 1.0f); }},
    {UIAttributeTables::Rules::kVisible, [](S3DPlacement& p, const SAttributeValue& v) { p.visible = v.flag; }},
    {{"x_position", ERead::kFloat, 0}, [](S3DPlacement& p, const SAttributeValue& v) { p.position[0] = v.single; }},
    {{"y_position", ERead::kFloat, 0}, [](S3DPlacement& p, const SAttributeValue& v) { p.position[1] = v.single; }},
    {{"z_position", ERead::kFloat, 0}, [](S3DPlacement& p, const SAttributeValue& v) { p.position[2] = v.single; }},
};

// The double-buffering attributes: "buffered" and the older "anti_flicker", each on only when true.
constexpr UIAttributeTables::SAttributeRule kBuffered{"buffered", UIAttributeTables::ERead::kOnWhenTrue};
constexpr UIAttributeTables::SAttributeRule kAntiFlicker{"anti_flicker", UIAttributeTables::ERead::kOnWhenTrue};

// An array-new path of the skin parser, or empty.
std::string TakePath(char* path)
{
    // The text is copied before the array is released, so the caller owns a plain string and has
    // nothing to free. A null path becomes an empty string, which the callers test as "no file".
    std::string text(path != nullptr ? path : "");
    delete[] path;
    return text;
}

// Pictures that carry their own alpha need no separate mask file.
bool HasOwnAlphaFormat(const std::string& path)
{
    // A slash after the last dot means the dot belongs to a folder: "a.b/back" has no extension
    // and gives false. The comparison ignores case, so "back.PNG" counts as carrying its own
    // alpha.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const char* extension = path.c_str() + dot;
    return strcasecmp(extension, ".png") == 0 || strcasecmp(extension, ".svg") == 0;
}

// The drag image of a widget: the widget and what it holds (child windows of a native widget,
// the subtree of a light widget) as drawn now, at the widget's size. The opacity is left to the
// caller: the light widget's recursive drawer would keep it as the widget's own.
class CRecursiveWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The overload fills one pointer and the other keeps its null initializer, so exactly one is
    // set. The methods rely on this: they test only `light` and otherwise use `native` unchecked.
    // The widget is referenced, not owned, and must be alive whenever the image is drawn or
    // measured.
    explicit CRecursiveWidgetGraphics(GUI::IWidget& widget) : native(&widget) {}
    explicit CRecursiveWidgetGraphics(GUI::ILightWidget& widget) : light(&widget) {}
    void Draw(Graphics::IDrawSurface& surface) override
    {
        if (light != nullptr)
            light->GetRecursiveGraphics().Draw(surface);
        else
            native->GetRecursiveDrawer().Draw(surface);
    }
    bool HitTest(const Core::C2DPoint& point) const override
    {
        if (light != nullptr)
            return light->GetRecursiveGraphics().HitTest(point);
        // A native widget is hit anywhere in its rectangle, with the right and bottom edges
        // excluded: at a width of 100, x = 99 hits and x = 100 does not.
        const Core::C2DSize size = native->GetSize();
        return point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height;
    }
    // A native widget is always reported as not transparent; only a light widget's recursive
    // graphics are asked.
    bool IsTransparent() const override { return light != nullptr && light->GetRecursiveGraphics().IsTransparent(); }
    Core::C2DSize GetSize() const override { return light != nullptr ? light->GetSize() : native->GetSize(); }

private:
    GUI::IWidget* native = nullptr;
    GUI::ILightWidget* light = nullptr;
};

// A drag image kept by the skin UI when the element is a drag source; null otherwise.
template <class Widget>
Graphics::I2DGraphics* MakeDragImage(CSkinUIElementsHandler& handler, Widget& widget,
                                     const Containers::IConstNamedAttributes& attributes)
{
    ISkinUI* ui = handler.GetSkinUI();
    // The skin UI is what keeps the drag image, so without one nothing is created, even for a drag
    // source.
    if (!UIAttributeTables::ReadAttribute(attributes, DragDropRules::kDragSourceIds).present || ui == nullptr)
        return nullptr;
    // The widget's static type picks the constructor, which is why this is a template: light and
    // native widgets are drawn through different recursive drawers.
    auto* graphics = new CRecursiveWidgetGraphics(widget);
    // The caller gets a bare pointer that it must not delete; the adapter registered here holds
    // the image for release.
    ui->AddReleasable(new CoreUtilities::TDestroyAdapter<CRecursiveWidgetGraphics>(graphics));
    return graphics;
}

} // namespace

double ImageLoadScale(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    static constexpr UIAttributeTables::SAttributeRule kImageScaling{"image_scaling", UIAttributeTables::ERead::kDouble,
                                                                     1.0};
    double scaling = UIAttributeTables::ReadAttribute(attributes, kImageScaling).real;
    // NaN fails every comparison, so `scaling <= 0` alone would let it through, and the clamp
    // below would not stop it either. Zero, negative and non-finite values count as 1.
    if (!std::isfinite(scaling) || scaling <= 0)
        scaling = 1.0;
    // A hostile "image_scaling" must not size a picture beyond what the resources can hold.
    return std::clamp(handler.GetPixelScaleFactor() * scaling, 1.0 / 64, 16.0);
}

void LoadImageAttribute(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                        const std::vector<const char*>& parts, std::unique_ptr<Graphics::ISharedImageResource>& image,
                        std::unique_ptr<Graphics::ISharedImageResource>& mouseMask)
{
    // Both results are emptied before anything can return early, so a failed or skipped load
    // leaves null pointers and not the pictures of an earlier call.
    image.reset();
    mouseMask.reset();
    CSkinParser* parser = handler.GetParser();
    Graphics::IGraphicResourcesManager* resources = handler.GetGraphicResources();
    if (parser == nullptr || resources == nullptr || parts.empty())
        return;

    using UIAttributeTables::ERead;
    using UIAttributeTables::ReadAttribute;
    using UIAttributeTables::ReadFlag;
    // Each mask file is ignored only when asked for; the image's own "false" forces its mask.
    static constexpr UIAttributeTables::SAttributeRule kIgnoreMasks{"ignore_mask_files", ERead::kOnWhenTrue};
    static constexpr UIAttributeTables::SAttributeRule kIgnoreImageMask{"ignore_mask_file", ERead::kOnWhenTrue};
    static constexpr UIAttributeTables::SAttributeRule kIgnoreMouseMask{"ignore_mouse_mask_file", ERead::kOnWhenTrue};
    static constexpr UIAttributeTables::SAttributeRule kOpaqueMouseMask{"opaque_mouse_mask", ERead::kOnWhenTrue};
    // The general switch is folded into both specific ones, so "ignore_mask_files" set to true
    // wins even over "ignore_mask_file" set to "false".
    const bool ignoreMasks = ReadFlag(attributes, kIgnoreMasks);
    const bool ignoreImageMask = ignoreMasks || ReadFlag(attributes, kIgnoreImageMask);
    const bool ignoreMouseMaskFile = ignoreMasks || ReadFlag(attributes, kIgnoreMouseMask);
    const bool opaqueMouseMask = ReadFlag(attributes, kOpaqueMouseMask);
    // Exactly "false" or "0", where a missing text is no answer either way.
    const bool imageMaskForced = !ReadFlag(attributes, {kIgnoreImageMask.name, ERead::kOnUnlessFalse});
    // One scale serves the picture and its mouse mask, so that the two match in size.
    const double scale = ImageLoadScale(handler, attributes);

    // Names the skin gives are taken as given (a missing file is the resources' to report);
    // names derived from a shorter attribute are taken only when their file exists.
    const std::string imagePath = TakePath(parser->FindFileAttribute(attributes, parts));
    if (imagePath.empty())
        return;
    std::string maskPath;
    // For "back.png" the mask file is not looked for, unless "ignore_mask_file" is given as
    // "false". For "back.jpg" it is looked for unless masks are ignored.
    if (!ignoreImageMask && (imageMaskForced || !HasOwnAlphaFormat(imagePath)))
        maskPath = TakePath(parser->FindDerivedFileAttribute(attributes, parts, {"_mask"}));

    image.reset(resources->GetMaskedImageResource(imagePath.c_str(), maskPath.c_str(), scale));
    // With an opaque mouse mask the picture is still loaded but `mouseMask` stays null. The null
    // check also guards the HasTransparency call below.
    if (opaqueMouseMask || image == nullptr)
        return;
    std::string mousePath;
    if (!ignoreMouseMaskFile)
        mousePath = TakePath(parser->FindDerivedFileAttribute(attributes, parts, {"_mouse", "_mask"}));
    // Ignoring the mouse mask file leaves `mousePath` empty, so a transparent picture then falls
    // back to the alpha of its own file. A picture without transparency and without a mouse file
    // gets no mouse mask at all.
    if (mousePath.empty() && image->HasTransparency())
        mouseMask.reset(resources->GetAlphaResource(imagePath.c_str(), scale));
    else if (!mousePath.empty())
        mouseMask.reset(resources->GetMonochromeResource(mousePath.c_str(), scale));
}

bool ApplyLightWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::ILightWidget& widget,
                                      const Containers::IConstNamedAttributes& attributes,
                                      bool mouseSensitiveByDefault)
{
    // "buffered" wins over the older "anti_flicker".
    const UIAttributeTables::SAttributeValue buffered = UIAttributeTables::ReadAttribute(attributes, kBuffered);
    // Presence decides, not the value: "buffered" false with "anti_flicker" true makes no call.
    // The widget is never told to stop buffering here; it keeps the state it had.
    if (buffered.present ? buffered.flag : UIAttributeTables::ReadFlag(attributes, kAntiFlicker))
        widget.SetDoubleBuffered(true);
    static constexpr UIAttributeTables::SAttributeRule kBlendMode{"blend_mode", UIAttributeTables::ERead::kText};
    if (const char* blend = UIAttributeTables::ReadText(attributes, kBlendMode))
        widget.SetBlendMode(ParseCompositingOperator(blend));
    return ApplyInteractionAttributes(handler, widget, attributes, mouseSensitiveByDefault,
                                      MakeDragImage(handler, widget, attributes));
}

void ApplyNativeWidgetDrawingAttributes(CSkinUIElementsHandler& handler, GUI::IWidget& widget,
                                        const Containers::IConstNamedAttributes& attributes)
{
    static constexpr UIAttributeTables::SKeyword kOffscreenTypes[] = {{"card", 1}, {"none", 0}};
    static constexpr UIAttributeTables::SAttributeRule kOffscreenType{.name = "offscreen_type",
                                                                      .read = UIAttributeTables::ERead::kKeyword,
                                                                      .fallback = 2,
                                                                      .keywords = kOffscreenTypes};
    // The result is a level and not a flag: 1 for "card", 0 for "none", and 2 as the fallback.
    int offscreen = UIAttributeTables::ReadInt(attributes, kOffscreenType);
    // Either buffering attribute given and not true turns the off-screen buffer off.
    const UIAttributeTables::SAttributeValue antiFlicker = UIAttributeTables::ReadAttribute(attributes, kAntiFlicker);
    const UIAttributeTables::SAttributeValue buffered = UIAttributeTables::ReadAttribute(attributes, kBuffered);
    // Here neither attribute outranks the other, unlike for light widgets: "buffered" true with
    // "anti_flicker" false still gives 0. A true value never raises the level, so "offscreen_type"
    // of "none" stays 0 whatever they say.
    if ((antiFlicker.present && !antiFlicker.flag) || (buffered.present && !buffered.flag))
        offscreen = 0;
    widget.SetDoubleBuffered(offscreen);

    ISkinUI* ui = handler.GetSkinUI();
    static constexpr UIAttributeTables::SAttributeRule kHighPriority{"redraw_priority", UIAttributeTables::ERead::kEquals,
                                                                     0, "high"};
    // The element's own attribute is decisive once present: any value other than "high" turns
    // immediate updates off, even when the skin's refresh priority is above 1. With no attribute
    // and a priority of 1 or less the widget is left as it was.
    if (const auto priority = UIAttributeTables::ReadAttribute(attributes, kHighPriority); priority.present)
        widget.SetImmediateUpdate(priority.flag);
    else if (ui != nullptr && ui->GetRefreshPriority() > 1)
        widget.SetImmediateUpdate(true);
}

bool ApplyNativeWidgetRenderAttributes(CSkinUIElementsHandler& handler, GUI::IWidget& widget,
                                       const Containers::IConstNamedAttributes& attributes,
                                       bool mouseSensitiveByDefault)
{
    // The drawing step returns nothing, so the result reports the interaction step alone.
    ApplyNativeWidgetDrawingAttributes(handler, widget, attributes);
    return ApplyInteractionAttributes(handler, widget, attributes, mouseSensitiveByDefault,
                                      MakeDragImage(handler, widget, attributes));
}

bool Apply3DObjectAttributes(CSkinUIElementsHandler& handler, GUI::OpenGL::I3DObject& object,
                             const Containers::IConstNamedAttributes& attributes)
{
    S3DPlacement placement;
    // Attributes are gathered in a local first and handed to the object together; the struct's
    // initial values match the fallbacks of the table.
    UIAttributeTables::ApplyAttributes(k3DPlacementAttributes, attributes, placement);
    object.SetOpacity(placement.opacity);
    object.SetVisible(placement.visible);
    object.SetPosition(placement.position);
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    // No id: nothing to expose; no model to take the objects: a failure.
    ISkinModel* model = exposure.SkinModel();
    // An element without an exposure succeeds here, already placed; one that has an exposure but
    // no model returns false.
    if (!exposure || model == nullptr)
        return !exposure;
    CSkinModelFactory& factory = *exposure.factory;
    using Object = GUI::OpenGL::I3DObject;
    using Info = DataModel::Objects::CParamInfo;
    using ConstInfo = DataModel::Objects::IConstParamInfo;
    bool result = true;
    const std::string opacityName = exposure.Name(".opacity");
    if (exposure.Wants(opacityName))
    {
        using Wrapper = DataModel::TCaptureValueWrapper<Object, ConstInfo, Info, float, float,
                                                        DataModel::DefaultGetValueConverter<float, double, float>>;
        // The wrapper works on the object through a plain pointer, so the object must outlive the
        // param's use. Both params listen to the same change event of the object.
        auto* wrapper = new Wrapper(&object, &Object::GetOpacity, &Object::SetOpacity, &object.GetChangedEvent());
        Info& info = wrapper->GetInfo();
        info.SetName(opacityName.c_str());
        info.SetType(2);
        info.SetMin(0);
        info.SetMax(1);
        // Read back from the object after placement, so an "opacity" of 3, clamped to 1, gives a
        // default of 1 and not 3.
        info.SetDefault(object.GetOpacity());
        // The attributes are read after the values above are set, so what they supply replaces the
        // built-in range and default.
        const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "opacity");
        // AddParam stands left of `&&` so that the param is added even when reading its
        // description failed; the failure only shows in the result.
        result = model->AddParam(opacityName.c_str(), wrapper, exposure.filter, 1) && described;
    }
    const std::string visibleName = exposure.Name(".visible");
    if (exposure.Wants(visibleName))
    {
        using Wrapper = DataModel::TCaptureValueWrapper<Object, ConstInfo, Info, bool, bool,
                                                        DataModel::DefaultGetValueConverter<bool, double, bool>>;
        auto* wrapper = new Wrapper(&object, &Object::IsVisible, &Object::SetVisible, &object.GetChangedEvent());
        Info& info = wrapper->GetInfo();
        info.SetName(visibleName.c_str());
        info.SetType(0);
        info.SetValueToText(new DataModel::Objects::CEnumToText("false;true", 0, false), 1);
        info.SetMin(0);
        info.SetMax(1);
        info.SetDefault(object.IsVisible() ? 1 : 0);
        const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "visible");
        // The earlier `result` comes last for the same reason: a failed opacity param must not
        // keep this one from being added, yet it still makes the whole call return false.
        result = model->AddParam(visibleName.c_str(), wrapper, exposure.filter, 1) && described && result;
    }
    return result;
}

} // namespace Velmo::AppEngine::SkinUI
