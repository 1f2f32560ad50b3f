#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"

#include <locale>
#include <memory>
#include <sstream>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUISkinRoot.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinWidget.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/Layout/GroupLayoutCell.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/Core/MessageLog.h"

namespace Velmo::AppEngine
{

namespace
{

constexpr const char* fatalLoadError = "Fatal error: skin loading failed";

} // namespace

CSkinUIFactory::CSkinUIFactory(Core::IMessageLog* log, CSkinParser* skinParser, ISkinUIProvider* provider,
                               Graphics::IGraphicResourcesManager* resources, ISkinUI* parentSkinUI)
    : messageLog(log), parser(skinParser), skinUIProvider(provider),
      handler(log, skinParser, provider != nullptr ? provider->GetSkinUI(log, skinParser) : nullptr, resources,
              parentSkinUI, false)
{
    handler.SetRootState(CSkinUIElementsHandler::CHandlerState());
    handler.Reset();
    // No handler is registered here: each pass (RunPass) empties the parser's handlers and
    // registers those of the pass, and every parse of this factory is such a pass. Handlers
    // registered now would only be made to be dropped, a few hundred for each sub-skin load.
    handler.GetModelFactory().SetVariable("_blend_mode_requires_buffering_", "false");
}

void CSkinUIFactory::Log(int type, const char* text) const
{
    if (messageLog != nullptr)
        messageLog->LogMessage(type, text, 0);
}

void CSkinUIFactory::ForgetUnfinishedRootCell()
{
    // The root cell of an earlier parse of this handler (one that never reached its end) went
    // with that skin's widgets.
    if (ownRootCell != nullptr && handler.GetRootState().rootCell == ownRootCell)
        handler.SetRootCell(nullptr);
    ownRootCell = nullptr;
}

bool CSkinUIFactory::RunPass(EPass pass, const char* source, bool fromFile)
{
    if (parser == nullptr)
        return false;
    // Before the pre-parse reads the scaling of the current cell.
    if (pass == EPass::PreParse)
        ForgetUnfinishedRootCell();
    if (pass == EPass::Main)
        Log(Core::IMessageLog::MessageInformation, fromFile ? "Parsing the skin..." : "Parsing the string...");
    parser->ResetHandlers();
    parser->SetRootElementName("SKIN");
    if (pass == EPass::PreParse)
    {
        Log(Core::IMessageLog::MessageInformation,
            fromFile ? "Pre-Parsing the model..." : "Pre-Parsing the skin...");
        parser->RegisterStartElementHandler("SKIN", this, &CSkinUIFactory::PreParseSkinStart);
        handler.RegisterPreParseHandlers();
    }
    else
    {
        parser->JudgeAttributes();
        parser->RegisterStartElementHandler("SKIN", this, &CSkinUIFactory::StartSkin);
        parser->RegisterEndElementHandler("SKIN", this, &CSkinUIFactory::EndSkin);
        handler.RegisterUIElementHandlers();
    }
    // The model factory's variables reach the parser at every pass.
    const Containers::IConstNamedAttributes& variables = handler.GetModelFactory().GetVariables();
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
    if (names)
        for (names->Begin(); !names->IsAtEnd(); names->Next())
            if (const char* name = names->GetValue())
                parser->SetVariable(name, variables.GetValue(name));
    return fromFile ? parser->ParseFile(source) : parser->ParseString(source);
}

bool CSkinUIFactory::PreParseSkinFile(const char* path)
{
    preParsed = true;
    if (parser != nullptr)
        parser->BeginAttributeCheck();
    preParsed = RunPass(EPass::PreParse, path, true);
    return preParsed;
}

bool CSkinUIFactory::PreParseSkinString(const char* text)
{
    if (parser != nullptr)
        parser->BeginAttributeCheck();
    preParsed = RunPass(EPass::PreParse, text, false);
    return preParsed;
}

bool CSkinUIFactory::ParseSkinFile(const char* path, CModelState* modelState)
{
    if (!preParsed && !PreParseSkinFile(path))
    {
        Log(Core::IMessageLog::MessageError, fatalLoadError);
        return false;
    }
    CSkinModelFactory& model = handler.GetModelFactory();
    model.SetPendingModelState(modelState);
    const bool result = RunPass(EPass::Main, path, true);
    model.SetPendingModelState(nullptr);
    preParsed = false;
    if (parser != nullptr)
        parser->ReportUnknownAttributes();
    if (!result)
        Log(Core::IMessageLog::MessageError, fatalLoadError);
    return result;
}

bool CSkinUIFactory::ParseSkinString(const char* text, CModelState* modelState)
{
    if (!preParsed && !PreParseSkinString(text))
    {
        Log(Core::IMessageLog::MessageError, fatalLoadError);
        return false;
    }
    CSkinModelFactory& model = handler.GetModelFactory();
    model.SetPendingModelState(modelState);
    const bool result = RunPass(EPass::Main, text, false);
    model.SetPendingModelState(nullptr);
    // The next skin is pre-parsed afresh, whatever its source.
    preParsed = false;
    if (parser != nullptr)
        parser->ReportUnknownAttributes();
    if (!result)
        Log(Core::IMessageLog::MessageError, fatalLoadError);
    return result;
}

bool CSkinUIFactory::PreParseSkinStart(const Containers::IConstNamedAttributes& attributes)
{
    // The skin's pixels are allocated at its first paint: a size past the largest picture is
    // refused before anything is built.
    double width = 0, height = 0;
    namespace Rules = UIAttributeTables::Rules;
    // Numbers or formulas (the parser's), as the layout reads them.
    if (parser != nullptr && parser->EvaluateNumberAttribute(attributes, Rules::kWidthText.name, width) &&
        parser->EvaluateNumberAttribute(attributes, Rules::kHeightText.name, height) &&
        !(width <= MaxSkinSide && height <= MaxSkinSide && width * height <= double(MaxSkinPixels)))
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "Skin too large: " << width << " x " << height << " pixels, more than " << MaxSkinSide
             << " on a side or " << MaxSkinPixels << " pixels";
        Log(Core::IMessageLog::MessageError, text.str().c_str());
        return false;
    }
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(20);
    text << handler.GetPixelScaleFactor();
    if (parser != nullptr)
        parser->SetVariable("PIXEL_SCALE_FACTOR", text.str().c_str());
    // The parser forgets its variables after each pass; kept with the model factory's
    // variables, the value reaches the main pass too, where the attributes are read.
    handler.GetModelFactory().SetVariable("PIXEL_SCALE_FACTOR", text.str().c_str());
    // The action run on right clicks is one of the skin's objects.
    if (const char* action = UIAttributeTables::ReadText(attributes, Rules::kRightClickAction);
        action != nullptr && action[0] != '\0')
        handler.GetModelFactory().AddIdList(action);
    // The skin's id names its model.
    if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
        model->SetId(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId));
    return true;
}

bool CSkinUIFactory::StartSkin(const Containers::IConstNamedAttributes& attributes)
{
    ForgetUnfinishedRootCell();
    handler.SetTopLevel(handler.GetRootState().rootCell == nullptr);
    extraCellLevel = false;
    extraWidgetLevel = false;
    const SkinUI::SElementStyle style = SkinUI::BeginElement(
        handler, attributes, handler.IsTopLevel() ? SkinUI::EElementKind::kSkin : SkinUI::EElementKind::kWidget);
    // The widget that shows the skin (a skin widget or a sub-skin) registers itself as
    // "velmoUI.widget" before the load.
    ISkinWidget* host = nullptr;
    if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
        if (Runtime::IDynamicObject* object = model->GetObjects().Find("velmoUI.widget"))
        {
            host = static_cast<ISkinWidget*>(object->GetInterface(SkinWidgetInterfaceId));
            if (host == nullptr)
                host = dynamic_cast<ISkinWidget*>(
                    static_cast<GUI::IWidget*>(object->GetInterface(DataModel::InterfaceIds::Widget)));
        }
    if (host != nullptr)
        SkinUI::ApplySkinHostAttributes(*host, attributes,
                                        handler.IsTopLevel() && handler.GetParentSkinUI() == nullptr);
    bool result = SkinUI::ApplySkinRootAttributes(handler, host, attributes);
    // How the native widget that shows the skin draws and redraws (after the skin's refresh
    // priority, which a missing "redraw_priority" follows).
    GUI::IWidget* native = host != nullptr && handler.IsTopLevel() ? host->GetWidget() : nullptr;
    if (native != nullptr)
        SkinUI::ApplyNativeWidgetDrawingAttributes(handler, *native, attributes);

    // Resizable by the layout unless a background picture that is neither tiled nor stretched
    // gives the skin its size.
    namespace Rules = UIAttributeTables::Rules;
    const bool resizable = UIAttributeTables::IsUnset(attributes, Rules::kBackgroundImage) ||
                           UIAttributeTables::ReadFlag(attributes, Rules::kRepeat) ||
                           UIAttributeTables::ReadFlag(attributes, Rules::kStretch);

    // The element's own attributes (id, visibility, layout, margins, font, colour ...) go to an
    // inner widget over an empty background with the skin's size, in the light root of the
    // widget that shows the skin (a skin widget, or the light widget of an enclosing skin for a
    // sub-skin in light mode), and its children go inside it, inheriting its font and text
    // colour. The inner widget's cell follows its content unless "width" or "height" or a
    // plain background picture fix the size. The "SKIN" end pops its widget and cell.
    GUI::ILightWidget* root = handler.GetRootState().lightWidget;
    const bool topLevel = handler.IsTopLevel() && host != nullptr && root != nullptr;
    const bool subSkin = (host == nullptr || host->GetWidget() == nullptr) && root != nullptr;
    const bool lightRoot = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kLightMode) && !UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kSystemWidget);
    if (topLevel && !lightRoot && native != nullptr && host->GetLightWidget() == root)
    {
        // Widgets of their own (native or not) on the main skin: the skin widget's light root
        // itself is the skin's root cell, with the element's layout, margins, font and text colour. It keeps
        // the skin's size, which is the hosting widget's.
        handler.PushInheritedState(style.font, style.escapement, style.textColor);
        Layout::CGroupLayoutCell* cell = SkinUI::CreateWidgetLayoutCell(
            handler, root, nullptr, attributes, SkinUI::SCellOptions{false, true, true});
        const CSkinUIElementsHandler::SWidgetEntry current = handler.GetCurrentWidgetEntry();
        handler.PushWidgetEntry({current.window, current.widget, root, current.auxiliary});
        handler.PopInheritedState();
        result = cell != nullptr && result;
        if (cell != nullptr && handler.GetCellDepth() > 0 && handler.GetCurrentCell() == cell)
        {
            ownRootCell = cell;
            handler.SetRootCell(ownRootCell);
        }
    }
    else if ((topLevel || subSkin) && lightRoot)
    {
        auto* graphics = new Graphics::C2DEmptyGraphics(true, true);
        graphics->SetSize(root->GetSize());
        SkinUI::ApplyGraphicsSize(*graphics, attributes, handler.GetPixelScaleFactor());
        auto* inner = new GUI::LightWidgets::CGraphicsLightWidget(graphics, 1);
        // The skin's background and right clicks stay the hosting widget's: the inner widget
        // takes no mouse unless told to.
        if (host != nullptr)
            inner->SetMouseSensitive(false);
        handler.PushInheritedState(style.font, style.escapement, style.textColor);
        result = SkinUI::AddLightWidget(handler, inner, attributes, SkinUI::SCellOptions{resizable, true, true}, 1) &&
                 result;
        handler.PopInheritedState();
        // The skin's root cell: the top-level elements lay out in it.
        if (topLevel && handler.GetCellDepth() > 0 && handler.GetCurrentCell() != nullptr)
        {
            ownRootCell = handler.GetCurrentCell();
            handler.SetRootCell(ownRootCell);
        }
    }
    else
    {
        // A skin in system-widget mode inside another: no inner widget, so the element's
        // layout, size and style attributes go unused.
        if (parser != nullptr)
            parser->LeaveAttributesUnchecked();
    }
    return result;
}

bool CSkinUIFactory::EndSkin()
{
    handler.PopWidgetEntry();
    if (extraWidgetLevel)
        handler.PopWidgetEntry();
    if (extraCellLevel)
        handler.PopCellEntry();
    handler.PopCellEntry();
    const bool result = handler.FinishParsing();
    // The next parse starts without a root cell again.
    if (ownRootCell != nullptr && handler.GetRootState().rootCell == ownRootCell)
        handler.SetRootCell(nullptr);
    ownRootCell = nullptr;
    return result;
}

} // namespace Velmo::AppEngine
