// The UI tags' handlers of the pre-parse pass.

#include <memory>
#include <string>
#include <utility>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"

namespace Velmo::AppEngine
{

namespace UIRules = UIAttributeTables::Rules;

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// A sub-skin that names itself (directly or through others) would pre-parse forever: this caps
// the depth; the fan-out is capped by the element budget that its parser's run shares with the
// run of the skin being loaded.
constexpr int maxSubSkinDepth = 16;
// Number of sub-skins being pre-parsed on this thread, one inside another. The nested handlers run
// on the same call stack, so a per-thread count sees the whole chain without being passed along.
thread_local int subSkinDepth = 0;

struct SSubSkinProvider : ISkinUIProvider
{
    explicit SSubSkinProvider(ISkinUI& ui) : ui(ui) {}
    ISkinUI* GetSkinUI(Core::IMessageLog*, CSkinParser*) override { return &ui; }
    ISkinUI& ui;
};

} // namespace

// Every rule is recorded once under every prefix, so three rules with two prefixes make six calls.
// An empty list on either side records nothing.
void CSkinUIElementsHandler::RecordIds(const Attributes& attributes,
                                       std::initializer_list<const ModelAttributes::SAttributeRule*> rules,
                                       std::initializer_list<const char*> prefixes)
{
    for (const ModelAttributes::SAttributeRule* rule : rules)
        for (const char* prefix : prefixes)
            modelFactory.RecordAttributeId(attributes, *rule, prefix);
}

// The result is true in all cases, which lets the handlers below end with this call and lets those
// that ignore its result lose nothing.
bool CSkinUIElementsHandler::RecordDragAndDrop(const Attributes& attributes)
{
    using namespace SkinUI::DragDropRules;
    modelFactory.AddIdList(UIAttributeTables::ReadText(attributes, kDragSourceIds));
    const char* dropTargets = UIAttributeTables::ReadText(attributes, kDropTargetIds);
    modelFactory.AddIdList(dropTargets);
    // Only null counts as "no drop target": an attribute that is present but empty still brings in
    // "alive" and the two dropped-string lists.
    if (dropTargets != nullptr)
    {
        // A drop target refers to the skin's "alive" object.
        modelFactory.AddIdList("alive");
        modelFactory.AddIdList(UIAttributeTables::ReadText(attributes, kDroppedNameStrings));
        modelFactory.AddIdList(UIAttributeTables::ReadText(attributes, kDroppedPathStrings));
    }
    return true;
}

// Pre-parses the nested skin in a temporary sub-skin and copies the names it requires into this
// skin's object filter, so that what only the nested skin refers to is known here before the
// build. Drag-and-drop ids are recorded first, as they belong to the element itself and count even
// when there is nothing to pre-parse.
bool CSkinUIElementsHandler::PreParseSubSkinWidget(const Attributes& attributes)
{
    const bool common = RecordDragAndDrop(attributes);
    std::unique_ptr<char[]> file;
    // The file is looked up through the parser, so without one only inline text can supply the
    // nested skin. A file that is found wins over inline text.
    if (parser != nullptr)
        file.reset(parser->GetFileAttribute(attributes, UIRules::kSubSkinSource.name, nullptr, nullptr));
    const char* inner = UIAttributeTables::ReadText(attributes, UIRules::kSubSkinInner);
    const bool fromFile = file && file[0] != '\0';
    if (!fromFile && ModelAttributes::IsEmptyText(inner))
        return common;
    // The outermost sub-skin enters with a depth of 0 and the sixteenth with 15; the seventeenth
    // finds 16 here and is refused, which makes the pre-parse of those around it fail or not as
    // their parsers decide.
    if (subSkinDepth >= maxSubSkinDepth)
    {
        // Said once a load: a sub-skin that fans out would say it for every branch.
        const std::shared_ptr<SSkinRunBudget> budget = parser != nullptr ? parser->GetRunBudget().lock() : nullptr;
        // The exchange sets the flag and yields its old value, so the first refusal in a load logs
        // and later ones stay silent. With no budget to hold the flag, each refusal logs.
        if (!budget || !std::exchange(budget->subSkinDepthReported, true))
            modelFactory.LogError("VUIML_WIDGET: sub-skins nested too deep");
        return false;
    }

    // Held by a smart pointer only until the sub-skin's constructor receives it through release().
    // It stays null without a parser.
    std::unique_ptr<CSkinParserContext> definitions;
    if (parser != nullptr)
        definitions.reset(parser->CreateContext(UIAttributeTables::GetImportFlags(attributes)));
    // Lives on the stack for this call only, so its required names have to be copied out before
    // the return. What is set on it below must be in place before PreParseSource, which already
    // reads with these factories, paths and limits.
    CGUISubSkinLightWidget subSkin(parentSkinUI != nullptr ? parentSkinUI : skinUI, graphicResources, SaveState(),
                                   definitions.release());
    subSkin.InheritCustomObjects(customWidgets);
    subSkin.SetActionFactories(&modelFactory.GetActionFactories());
    subSkin.SetRootPath(UIAttributeTables::ReadText(attributes, UIRules::kRootPath));
    if (parser != nullptr)
        subSkin.SetLoadBudget(parser->GetRunBudget());
    // The increment and decrement must stay paired around the nested call, with no return between
    // them; otherwise later sub-skins on this thread would start too deep.
    ++subSkinDepth;
    // The second argument goes with the kind of source: 0 with a file path, 1 with the skin's text
    // itself.
    const bool result = fromFile ? subSkin.PreParseSource(file.get(), 0, messageLog)
                                 : subSkin.PreParseSource(inner, 1, messageLog);
    --subSkinDepth;
    if (result)
    {
        ISkinModel* model = modelFactory.GetBuildModel();
        // Names are merged only after a successful pre-parse, so a failed one leaves the filter as
        // it was. Without a filter there is nothing to narrow and nothing to copy.
        if (CSkinModelExposure* filter = modelFactory.GetObjectFilter())
            subSkin.GetSkinData().GetSkinModel().GetRequiredNames().CopyNames(*filter, model != nullptr ? model->GetId() : nullptr,
                                                                nullptr);
    }
    return result;
}

// Derives the content element's attributes in the same way as the build pass does for a window, so
// both passes see the same nested skin.
bool CSkinUIElementsHandler::PreParseSubSkinWindow(const Attributes& attributes)
{
    Containers::CNamedAttributes content;
    UIAttributeTables::PrepareContentAttributes(attributes, content);
    return PreParseSubSkinWidget(content);
}

bool CSkinUIElementsHandler::PreParseWidget(const Attributes& attributes)
{
    return RecordDragAndDrop(attributes);
}

// The list is added twice because objects and scripts are filtered separately: a name given to one
// filter alone would be missing from the other.
bool CSkinUIElementsHandler::PreParseRequires(const Attributes& attributes)
{
    const char* required = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kRequires);
    modelFactory.AddIdList(required);
    modelFactory.AddIdList(required, modelFactory.GetScriptFilter());
    return true;
}

bool CSkinUIElementsHandler::PreParseCanvas(const Attributes& attributes)
{
    PreParseRequires(attributes);
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseStringWidget(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kStringId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseParamWidget(const Attributes& attributes)
{
    RecordIds(attributes, {&ModelAttributes::Rules::kParamId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseParamMenuButton(const Attributes& attributes)
{
    RecordIds(attributes, {&ModelAttributes::Rules::kParamId, &UIRules::kDisplayParamInfoId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseXYZParamWidget(const Attributes& attributes)
{
    RecordIds(attributes, {&ModelAttributes::Rules::kParamId}, {"x_", "y_", "z_"});
    return RecordDragAndDrop(attributes);
}

// Three rules under two prefixes: six ids are looked up for one pad.
bool CSkinUIElementsHandler::PreParseZoomSelectPad(const Attributes& attributes)
{
    RecordIds(attributes, {&ModelAttributes::Rules::kParamId, &UIRules::kZoomParamId, &UIRules::kOffsetParamId},
              {"x_", "y_"});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseParamInfoViewer(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kParamInfoId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseGrid(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kParamInfoId}, {"x_", "y_", "z_"});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseCurveViewer(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kCurveId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseXYCurvesViewer(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kCurveId}, {"x_", "y_"});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseSurfaceViewer(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kSurfaceId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseActionButton(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kActionId, &UIRules::kAction, &UIRules::kRightClickActionId});
    return RecordDragAndDrop(attributes);
}

bool CSkinUIElementsHandler::PreParseMenuItem(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kActionId, &UIRules::kAction, &UIRules::kRightClickActionId});
    RecordDragAndDrop(attributes);
    RecordIds(attributes, {&UIRules::kCheckedParamId});
    return true;
}

// Records just the two strings that receive the selection; unlike most handlers here, it takes no
// drag-and-drop ids.
bool CSkinUIElementsHandler::PreParseFileSelectMenu(const Attributes& attributes)
{
    RecordIds(attributes, {&UIRules::kFilePathStringId, &UIRules::kFileNameStringId});
    return true;
}

// A persistent viewpoint needs its six transform values in the model even when nothing in the skin
// refers to them. Exposing the names now makes the filter let them through when the view is built.
bool CSkinUIElementsHandler::PreParseView3D(const Attributes& attributes)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(*this, attributes);
    if (exposure.filter != nullptr && exposure &&
        UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kPersistentViewpoint))
        for (const char* part : {".transform.tx", ".transform.ty", ".transform.tz", ".transform.rx", ".transform.ry",
                                 ".transform.rz"})
            exposure.filter->Expose(exposure.Name(part).c_str());
    return RecordDragAndDrop(attributes);
}

} // namespace Velmo::AppEngine
