/*
 * Applies layout attributes to cells and to their placement in a group, and publishes the results
 * as params and actions of the skin's model. Attributes pass through rule tables into plain
 * settings structs or straight into a group cell, and from there through the setters of the cell
 * or its options. Publishing comes last, because the descriptors take their defaults from what the
 * cell or options now hold. An object is made only for names the skin refers to, and an unwanted
 * name counts as success. The wrappers point at the live cell or options, so later changes act on
 * the layout directly.
 */
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/ActionWrapper.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Layout/GroupLayoutCell.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Layout/LayoutOptions.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;

enum class ELayoutAttrs
{
    Param, // the suffix's descriptor and range attributes
    Info,  // the suffix's descriptor attributes only
};

// How one exposed property's descriptor is made.
struct SLayoutRow
{
    // The rows below are written with designated initialisers, which C++ accepts only in
    // declaration order, so moving a member here means reordering them too.
    const char* suffix;
    const char* displayName;
    UIAttributeTables::EParamType type;
    double min;
    double max;
    double defaultValue;
    ELayoutAttrs attrs;
    const char* words; // enumeration texts; null: a "%.0f" number, "" : the descriptor's own
};

// The object's name when the element has an id and the skin refers to it; "" otherwise.
std::string WantedLayoutName(CSkinUIElementsHandler& handler, const Attributes& attributes, const char* suffix)
{
    // Both reasons for not publishing, no id and no reference from the skin, end in the same empty
    // name, so callers need a single test.
    return UIAttributeTables::OpenElementExposure(handler, attributes).SkinObjectName(suffix);
}

// Fills a descriptor in a fixed order: the row's values first, then the element's attributes over
// them, and last the text conversion and the type, which therefore hold whatever the attributes
// contained. The return value tells only whether the attributes could be read; the descriptor is
// completed either way.
bool PrepareLayoutInfo(CSkinUIElementsHandler& handler, const Attributes& attributes, const SLayoutRow& row, CParamInfo& info)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    info.SetName(row.displayName);
    info.SetMin(row.min);
    info.SetMax(row.max);
    info.SetDefault(row.defaultValue);
    // The suffix selects the attributes of this one property. Rows marked Info have a range fixed
    // by their meaning, such as 0 to 2 for an alignment, so they do not go through the call that
    // reads range attributes.
    const bool ok = row.attrs == ELayoutAttrs::Param ? factory.ReadParamRangeAttributes(info, attributes, row.suffix)
                                               : factory.ReadDerivedInfoAttributes(info, attributes, row.suffix);
    // Three cases: null words show the number without decimals, so 12.7 reads "13"; a list such as
    // "left;center;right" shows a word for the value; an empty string leaves the descriptor's
    // existing conversion alone.
    if (row.words == nullptr)
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
    else if (row.words[0] != '\0')
        info.SetValueToText(new DataModel::Objects::CEnumToText(row.words, 0, false), 1);
    info.SetType(static_cast<int>(row.type));
    return ok;
}

// A writable property of `owner` published under id.suffix; true when not wanted.
template <class Owner, class S, class G, class GO, class SO>
bool ExposeLayoutParam(CSkinUIElementsHandler& handler, const Attributes& attributes, const SLayoutRow& row, Owner& owner,
            G (GO::*getter)() const, void (SO::*setter)(S), Core::IEventProvider* event = nullptr)
{
    // Tested before anything is allocated, so an element the skin does not refer to costs only the
    // lookup. The getter and setter may belong to a base class of the owner, which is why their
    // classes are template parameters of their own: a group cell is published with members of
    // ILayoutCell.
    const std::string name = WantedLayoutName(handler, attributes, row.suffix);
    if (name.empty())
        return true;
    CParamInfo info(2, 0, 0, 0);
    const bool ok = PrepareLayoutInfo(handler, attributes, row, info);
    using Wrapper = DataModel::Objects::TCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo,
                                                             CParamInfo, S, G>;
    // Holds the owner's address and not a copy, so the owner has to outlive the model's entry. The
    // getter and setter then work on the live object.
    auto* wrapper = new Wrapper(&owner, getter, setter, event);
    wrapper->GetInfo() = info;
    CSkinModelFactory& factory = handler.GetModelFactory();
    // AddParam stands first so that it runs even when a descriptor attribute was bad. The param
    // then exists, and the false result still reports the bad attribute.
    return factory.GetSkinModel()->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && ok;
}

// The read-only counterpart of ExposeLayoutParam: it takes no setter and registers through
// AddConstParam, so a skin can read the value but not write it. The cell's position uses it. The
// event has no default here, so a caller has to decide how changes are announced.
template <class Owner, class G, class GO>
bool ExposeLayoutConstParam(CSkinUIElementsHandler& handler, const Attributes& attributes, const SLayoutRow& row, Owner& owner,
                 G (GO::*getter)() const, Core::IEventProvider* event)
{
    const std::string name = WantedLayoutName(handler, attributes, row.suffix);
    if (name.empty())
        return true;
    CParamInfo info(2, 0, 0, 0);
    const bool ok = PrepareLayoutInfo(handler, attributes, row, info);
    using Wrapper = DataModel::Objects::TConstCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo,
                                                                  CParamInfo, G>;
    // Without a setter the value changes only from the owner's side, which makes the event the way
    // to announce a change.
    auto* wrapper = new Wrapper(&owner, getter, event);
    wrapper->GetInfo() = info;
    CSkinModelFactory& factory = handler.GetModelFactory();
    return factory.GetSkinModel()->AddConstParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && ok;
}

// The single fields of a cell's size pairs, as getters and setters of their own. The model
// keeps it; it refers to the cell without owning it.
class CCellFields
{
public:
    // Params need a getter and a setter for one number, while the cell offers its sizes and
    // offsets as pairs. The fields object bridges the two and stores no values of its own.
    explicit CCellFields(Layout::ILayoutCell& cell) : cell(cell) {}
    int GetWidth() const { return cell.GetSize().width; }
    // Reads the pair again at each call and replaces one half: SetWidth(120) on a cell of 80 x 40
    // gives 120 x 40. A remembered height would undo changes made elsewhere since. The other
    // setters work in the same way.
    void SetWidth(int value) { cell.SetSize(Core::C2DSize(value, cell.GetSize().height)); }
    int GetHeight() const { return cell.GetSize().height; }
    void SetHeight(int value) { cell.SetSize(Core::C2DSize(cell.GetSize().width, value)); }
    int GetMinWidth() const { return cell.GetMinSize().width; }
    void SetMinWidth(int value) { cell.SetMinSize(Core::C2DSize(value, cell.GetMinSize().height)); }
    int GetMinHeight() const { return cell.GetMinSize().height; }
    void SetMinHeight(int value) { cell.SetMinSize(Core::C2DSize(cell.GetMinSize().width, value)); }
    int GetMaxWidth() const { return cell.GetMaxSize().width; }
    void SetMaxWidth(int value) { cell.SetMaxSize(Core::C2DSize(value, cell.GetMaxSize().height)); }
    int GetMaxHeight() const { return cell.GetMaxSize().height; }
    void SetMaxHeight(int value) { cell.SetMaxSize(Core::C2DSize(cell.GetMaxSize().width, value)); }
    // The position has getters only; a skin shifts a cell through its offset.
    int GetHPosition() const { return cell.GetPosition().x; }
    int GetVPosition() const { return cell.GetPosition().y; }
    int GetHOffset() const { return cell.GetOffset().x; }
    void SetHOffset(int value) { cell.SetOffset(Core::C2DPoint(value, cell.GetOffset().y)); }
    int GetVOffset() const { return cell.GetOffset().y; }
    void SetVOffset(int value) { cell.SetOffset(Core::C2DPoint(cell.GetOffset().x, value)); }

private:
    Layout::ILayoutCell& cell;
};

// Opened by the handler while the cell's objects are built; the model keeps the fields object.
CCellFields& LayoutFieldsOf(CSkinUIElementsHandler& handler, Layout::ILayoutCell& cell)
{
    // The model is used without a null test, so callers must have checked that there is one;
    // ApplyLayoutCellAttributes does so before it publishes anything. The returned reference stays
    // valid for as long as the model keeps the object.
    auto* fields = new CCellFields(cell);
    handler.GetModelFactory().GetSkinModel()->KeepObject(new CoreUtilities::TDestroyAdapter<CCellFields>(fields));
    return *fields;
}

// Publishes a member function of the cell as an action under the element's name. As with the
// params, an unwanted name is a success and the wrapper refers to the cell by address.
bool ExposeLayoutAction(CSkinUIElementsHandler& handler, const Attributes& attributes, const char* suffix,
                  Layout::ILayoutCell& cell, void (Layout::ILayoutCell::*action)())
{
    const std::string name = WantedLayoutName(handler, attributes, suffix);
    if (name.empty())
        return true;
    CSkinModelFactory& factory = handler.GetModelFactory();
    auto* wrapper = new DataModel::Objects::TActionWrapper<Layout::ILayoutCell>(&cell, action);
    return factory.GetSkinModel()->AddAction(name.c_str(), wrapper, factory.GetObjectFilter(), 1);
}

// Limits are read as whole numbers and widened, because the descriptor rows hold doubles; a double
// represents each int exactly.
double LayoutRange(const Attributes& attributes, const UIAttributeTables::SAttributeRule& rule)
{
    return static_cast<double>(UIAttributeTables::ReadInt(attributes, rule));
}

using UIAttributeTables::SAttributeValue;

// The target member is a template argument, so each instantiation is an ordinary function that
// fits in the attribute table beside the lambdas, which capture nothing for the same reason.
template <auto Member>
void IntInto(SLayoutCellSettings& settings, const SAttributeValue& value)
{
    settings.*Member = value.integer;
}

// "50%" as the fraction 0.5; false for any other text (an absolute size is the cell's own).
bool ReadPercentage(const char* text, float& fraction)
{
    // The null and empty tests come first because the last one indexes the character at length -
    // 1.
    if (text == nullptr || text[0] == '\0' || text[std::strlen(text) - 1] != '%')
        return false;
    char* end = nullptr;
    const double value = strtod_l(text, &end, CoreUtilities::GetCLocale());
    // The number must run right up to the percent sign: "50%" passes, while "50 %", "12a%" and a
    // bare "%" are refused. On refusal the caller's fraction is left untouched.
    if (end == text || *end != '%')
        return false;
    // Nothing is clamped here, unlike the height of a table row: "150%" gives 1.5.
    fraction = static_cast<float>(value * 0.01);
    return true;
}

} // namespace

// Pairs each attribute rule with the setting it fills; ApplyAttributes walks the table. The
// written bound has to grow with the rows.
const UIAttributeTables::TAttribute<SLayoutCellSettings> kLayoutCellAttributes[9] = {
    {LayoutRules::kInternalHAlign,
     [](SLayoutCellSettings& settings, const SAttributeValue& value) { settings.internalHAlign = value.integer; }},
    {LayoutRules::kInternalVAlign,
     [](SLayoutCellSettings& settings, const SAttributeValue& value) { settings.internalVAlign = value.integer; }},
    {LayoutRules::kDisplay,
     [](SLayoutCellSettings& settings, const SAttributeValue& value) { settings.display = value.flag; }},
    {LayoutRules::kHOffset, &IntInto<&SLayoutCellSettings::hOffset>},
    {LayoutRules::kVOffset, &IntInto<&SLayoutCellSettings::vOffset>},
    {LayoutRules::kMinWidth, &IntInto<&SLayoutCellSettings::minWidth>},
    {LayoutRules::kMinHeight, &IntInto<&SLayoutCellSettings::minHeight>},
    {LayoutRules::kMaxWidth, &IntInto<&SLayoutCellSettings::maxWidth>},
    {LayoutRules::kMaxHeight, &IntInto<&SLayoutCellSettings::maxHeight>},
};

// The same scheme for a cell's place in its group. These values go through a settings struct
// because several of them are passed on only when they were really given.
const UIAttributeTables::TAttribute<SLayoutOptionsSettings> kLayoutOptionsAttributes[5] = {
    {LayoutRules::kHAlign,
     [](SLayoutOptionsSettings& settings, const SAttributeValue& value) { settings.hAlign = value.integer; }},
    {LayoutRules::kVAlign,
     [](SLayoutOptionsSettings& settings, const SAttributeValue& value) { settings.vAlign = value.integer; }},
    {LayoutRules::kHPosition,
     [](SLayoutOptionsSettings& settings, const SAttributeValue& value) {
         // The flag separates a given "0" from a missing attribute, since both leave x at 0. An
         // empty or non-numeric text still counts as given and yields 0, as atoi does, and "12px"
         // yields 12.
         settings.hasX = value.text != nullptr;
         settings.x = value.text != nullptr ? std::atoi(value.text) : 0;
     }},
    {LayoutRules::kVPosition,
     [](SLayoutOptionsSettings& settings, const SAttributeValue& value) {
         // The vertical position follows the same rule, independently of the horizontal one.
         settings.hasY = value.text != nullptr;
         settings.y = value.text != nullptr ? std::atoi(value.text) : 0;
     }},
    {LayoutRules::kFlex,
     [](SLayoutOptionsSettings& settings, const SAttributeValue& value) { settings.stretch = value.single; }},
};

namespace
{

// The cell's margins, alignment, display and scaling as params of the skin's model, each when its
// name is wanted.
bool ExposeLayoutCellParams(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell& cell,
                            const Attributes& attributes)
{
    using G = Layout::IGroupLayoutCell;
    using L = Layout::ILayoutCell;
    // Each step below runs only while the earlier ones succeeded, so the first failure keeps the
    // later params out of the model. The order of the blocks is the order of registration.
    bool result = true;
    // The default is the margin the cell holds at this moment, while the limits come from the
    // element's attributes.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "h_margin",
                                          .displayName = "H Margin",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = LayoutRange(attributes, LayoutRules::kMinHMargin),
                                          .max = LayoutRange(attributes, LayoutRules::kMaxHMargin),
                                          .defaultValue = static_cast<double>(cell.GetHMargin()),
                                          .attrs = ELayoutAttrs::Param,
                                          .words = nullptr},
                                         cell, &G::GetHMargin, &G::SetHMargin);
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "v_margin",
                                          .displayName = "V Margin",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = LayoutRange(attributes, LayoutRules::kMinVMargin),
                                          .max = LayoutRange(attributes, LayoutRules::kMaxVMargin),
                                          .defaultValue = static_cast<double>(cell.GetVMargin()),
                                          .attrs = ELayoutAttrs::Param,
                                          .words = nullptr},
                                         cell, &G::GetVMargin, &G::SetVMargin);
    // The three words stand for the values 0 to 2, so the list and the maximum have to change
    // together.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "internal_h_align",
                                          .displayName = "Internal H-Align",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = 0,
                                          .max = 2,
                                          .defaultValue = static_cast<double>(cell.GetInternalHAlign()),
                                          .attrs = ELayoutAttrs::Info,
                                          .words = "left;center;right"},
                                         cell, &G::GetInternalHAlign, &G::SetInternalHAlign);
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "internal_v_align",
                                          .displayName = "Internal V-Align",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = 0,
                                          .max = 2,
                                          .defaultValue = static_cast<double>(cell.GetInternalVAlign()),
                                          .attrs = ELayoutAttrs::Info,
                                          .words = "top;center;bottom"},
                                         cell, &G::GetInternalVAlign, &G::SetInternalVAlign);
    // A bool travels through a numeric param here, so the default is spelled out as 0 or 1 to fit
    // the two words.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "display",
                                          .displayName = "Display",
                                          .type = UIAttributeTables::EParamType::kTwoState,
                                          .min = 0,
                                          .max = 1,
                                          .defaultValue = cell.IsShown() ? 1.0 : 0.0,
                                          .attrs = ELayoutAttrs::Info,
                                          .words = "false;true"},
                                         cell, &L::IsShown, &L::Show);
    // The maximum is 100 unless the cell is already scaled further: a scaling of 150 gives a
    // maximum of 150, so the default stays within the range. The start functions for groups and
    // tables come here before a root cell is multiplied by the skin's scale, so that factor is not
    // part of the default. The empty words keep the number from being shown through the format
    // without decimals.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "scaling",
                                          .displayName = "Scaling",
                                          .type = UIAttributeTables::EParamType::kReal,
                                          .min = 0,
                                          .max = cell.GetScaling() > 100 ? cell.GetScaling() : 100.0,
                                          .defaultValue = cell.GetScaling(),
                                          .attrs = ELayoutAttrs::Param,
                                          .words = ""},
                                         cell, &L::GetScaling, &L::SetScaling);
    return result;
}

// The cell's size, limits, place and offset as params of the skin's model, each when its name is
// wanted.
bool ExposeLayoutCellFields(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell& cell,
                            const Attributes& attributes)
{
    // Stands for "no upper limit" in the ranges below.
    const double maxInt = INT_MAX;
    // The size fields need an owner of their own; made only when one of them is wanted.
    static const char* const fieldSuffixes[] = {"width", "height", "min_width", "min_height", "max_width",
                                                "max_height", "h_position", "v_position", "h_offset", "v_offset"};
    // The suffix list must name each field published further down, the two positions included. One
    // missing here would not be published when it is the only field the skin asks for.
    bool anyField = false;
    for (const char* suffix : fieldSuffixes)
        anyField = anyField || !WantedLayoutName(handler, attributes, suffix).empty();
    if (!anyField)
        return true;
    // A single fields object serves all the params below.
    CCellFields& f = LayoutFieldsOf(handler, cell);
    // Taken once, for the ranges and defaults of the descriptors; the params themselves read the
    // cell through the fields object.
    const Core::C2DSize size = cell.GetSize(), minSize = cell.GetMinSize(), maxSize = cell.GetMaxSize();
    const Core::C2DPoint position = cell.GetPosition();
    // Sizes and positions can change without a write through their param, when the layout arranges
    // the cells, so these params get the cell's own events. The limits and offsets are registered
    // without one.
    Core::IEventProvider* sized = &cell.GetSizeChangedEvent();
    Core::IEventProvider* moved = &cell.GetPositionChangedEvent();
    using F = CCellFields;
    // The integer fields a skin may set, in the order the model lists them; the places (which
    // only the layout sets) stand between the sizes and the offsets.
    struct SField
    {
        const char* suffix;
        const char* displayName;
        double min, max, defaultValue;
        int (F::*getter)() const;
        void (F::*setter)(int);
        Core::IEventProvider* event;
    };
    // A negative maximum means unlimited and a negative minimum counts as 0: a minimum width of 50
    // with a maximum of -1 gives "width" the range 50 to INT_MAX. The limits themselves start at
    // -1, so that a skin can also set them back to "none".
    const SField fields[] = {
        {"width", "Width", minSize.width > 0 ? static_cast<double>(minSize.width) : 0.0,
         maxSize.width < 0 ? maxInt : maxSize.width, static_cast<double>(size.width), &F::GetWidth, &F::SetWidth, sized},
        {"height", "Height", minSize.height > 0 ? static_cast<double>(minSize.height) : 0.0,
         maxSize.height < 0 ? maxInt : maxSize.height, static_cast<double>(size.height), &F::GetHeight, &F::SetHeight,
         sized},
        {"min_width", "Min Width", -1, maxInt, static_cast<double>(minSize.width), &F::GetMinWidth, &F::SetMinWidth,
         nullptr},
        {"min_height", "Min Height", -1, maxInt, static_cast<double>(minSize.height), &F::GetMinHeight,
         &F::SetMinHeight, nullptr},
        {"max_width", "Max Width", -1, maxInt, static_cast<double>(maxSize.width), &F::GetMaxWidth, &F::SetMaxWidth,
         nullptr},
        {"max_height", "Max Height", -1, maxInt, static_cast<double>(maxSize.height), &F::GetMaxHeight,
         &F::SetMaxHeight, nullptr},
        {"h_offset", "Horizontal Offset", 0, maxInt, 0, &F::GetHOffset, &F::SetHOffset, nullptr},
        {"v_offset", "Vertical Offset", 0, maxInt, 0, &F::GetVOffset, &F::SetVOffset, nullptr},
    };
    // Holds what the integer fields have in common, so that the table and the two positions supply
    // only what differs.
    const auto row = [](const char* suffix, const char* displayName, double min, double max, double defaultValue) {
        return SLayoutRow{.suffix = suffix,
                          .displayName = displayName,
                          .type = UIAttributeTables::EParamType::kInteger,
                          .min = min,
                          .max = max,
                          .defaultValue = defaultValue,
                          .attrs = ELayoutAttrs::Param,
                          .words = nullptr};
    };
    const auto expose = [&](const SField& field) {
        return ExposeLayoutParam(handler, attributes,
                                 row(field.suffix, field.displayName, field.min, field.max, field.defaultValue), f,
                                 field.getter, field.setter, field.event);
    };
    bool result = true;
    // Entries 0 to 5 are the sizes and their limits; the offsets start at 6. A size added to the
    // table has to move this bound and the start of the second loop together.
    for (size_t i = 0; i < 6; ++i)
        result = result && expose(fields[i]);
    // Published apart from the table because a position has no setter, and between the two loops
    // to keep its place in the list.
    result = result && ExposeLayoutConstParam(handler, attributes,
                                              row("h_position", "H Position", 0, maxInt, position.x), f,
                                              &F::GetHPosition, moved);
    result = result && ExposeLayoutConstParam(handler, attributes,
                                              row("v_position", "V Position", 0, maxInt, position.y), f,
                                              &F::GetVPosition, moved);
    // Continues with the offsets, up to the end of the table.
    for (size_t i = 6; i < std::size(fields); ++i)
        result = result && expose(fields[i]);
    return result;
}

} // namespace

// Applies what group cells and tables have in common, then publishes it. It returns false for an
// invalid scaling formula or a failed registration; the cell has received its settings in either
// case.
bool ApplyLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell& cell,
                               const Attributes& attributes)
{
    namespace Rules = UIAttributeTables::Rules;
    SLayoutCellSettings settings;
    // The setters below run whether or not an attribute was given, so for a missing one the cell
    // takes the fallback that the rule or the struct supplies, not what it held before.
    UIAttributeTables::ApplyAttributes(kLayoutCellAttributes, attributes, settings);
    cell.SetInternalAlignment(Core::C2DPoint(settings.internalHAlign, settings.internalVAlign));
    cell.Show(settings.display);
    cell.SetOffset(Core::C2DPoint(settings.hOffset, settings.vOffset));

    double scaling = 1.0;
    bool result = true;
    const char* scalingText = UIAttributeTables::ReadText(attributes, Rules::kScalingText);
    // A missing or empty text, or a handler without a parser, leaves the scaling at 1.0 and is no
    // error.
    if (scalingText != nullptr && scalingText[0] != '\0' && handler.GetParser() != nullptr)
    {
        // Evaluated into a variable of its own and copied only on success, so that a failed
        // formula cannot leave a partial result in the scaling.
        double value = 1.0;
        result = handler.GetParser()->EvaluateNumberAttribute(attributes, Rules::kScalingText.name, value);
        if (result)
            scaling = value;
        else
            handler.GetModelFactory().LogError("Line " + std::to_string(handler.GetParser()->GetCurrentLine()) +
                                               ":'" + scalingText + "' is an invalid formula.");
    }
    // Also reached after a bad formula, then with 1.0: the cell stays usable and the error travels
    // in the result.
    cell.SetScaling(scaling);
    cell.SetMinSize(Core::C2DSize(settings.minWidth, settings.minHeight));
    cell.SetMaxSize(Core::C2DSize(settings.maxWidth, settings.maxHeight));
    // Publishing waits until the settings are in, because the descriptors read their defaults back
    // from the cell. After a bad formula nothing is published. The model test here is what the
    // helpers rely on when they use the model without checking it.
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
        !exposure || !result || exposure.SkinModel() == nullptr)
        return result;

    using L = Layout::ILayoutCell;
    result = ExposeLayoutCellParams(handler, cell, attributes) && ExposeLayoutCellFields(handler, cell, attributes);
    // The actions follow the params and are registered only if those succeeded.
    result = result && ExposeLayoutAction(handler, attributes, "BeginLayoutChange", cell, &L::BeginLayoutChange);
    result = result && ExposeLayoutAction(handler, attributes, "EndLayoutChange", cell, &L::EndLayoutChange);
    return result;
}

namespace
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeValue;

// How a group lays out its cells: wrapped onto new lines, in reverse order (each only when
// asked for), and the share of free room its spacings take.
constexpr UIAttributeTables::TAttribute<Layout::CGroupLayoutCell> kGroupCellAttributes[] = {
    {{"reflow", ERead::kOnWhenTrue}, [](Layout::CGroupLayoutCell& cell, const SAttributeValue& v) { cell.SetReflow(v.flag); }},
    {{"flip", ERead::kOnWhenTrue}, [](Layout::CGroupLayoutCell& cell, const SAttributeValue& v) { cell.SetReverse(v.flag); }},
    {{"spacing_flex", ERead::kDouble, 0.0},
     [](Layout::CGroupLayoutCell& cell, const SAttributeValue& v) { cell.SetSpacingStretch(v.real); }},
};
} // namespace

// Adds what only a group cell has on top of the settings it shares with tables. A table goes
// straight to ApplyLayoutCellAttributes, so it takes no "reflow", "flip" or "spacing_flex" and
// publishes no layout type.
bool ApplyGroupLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::CGroupLayoutCell& cell,
                                    const Attributes& attributes)
{
    bool result = ApplyLayoutCellAttributes(handler, cell, attributes);
    // Runs even when the common part failed, so the group is set up completely before the result
    // is looked at.
    UIAttributeTables::ApplyAttributes(kGroupCellAttributes, attributes, cell);
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
        !exposure || !result || exposure.SkinModel() == nullptr)
        return result;
    using C = Layout::CGroupLayoutCell;
    // The words follow the type numbers that the start functions use: 0 for a row, 1 for a column,
    // 2 for a layer stack. As the param is writable, a skin can turn a row into a column while it
    // runs.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "layout_type",
                                          .displayName = "Layout",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = 0,
                                          .max = 2,
                                          .defaultValue = static_cast<double>(cell.GetType()),
                                          .attrs = ELayoutAttrs::Info,
                                          .words = "horizontal;vertical;stack"},
                                         cell, &C::GetType, &C::SetType);
    // The default is the spacing the cell was constructed with; its limits are read from the
    // element.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "spacing",
                                          .displayName = "Spacing",
                                          .type = UIAttributeTables::EParamType::kInteger,
                                          .min = LayoutRange(attributes, LayoutRules::kMinSpacing),
                                          .max = LayoutRange(attributes, LayoutRules::kMaxSpacing),
                                          .defaultValue = static_cast<double>(cell.GetSpacing()),
                                          .attrs = ELayoutAttrs::Param,
                                          .words = nullptr},
                                         cell, &C::GetSpacing, &C::SetSpacing);
    // The default is read back from the cell, so it depends on the group attributes having been
    // applied above.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "reflow",
                                          .displayName = "Reflow",
                                          .type = UIAttributeTables::EParamType::kTwoState,
                                          .min = 0,
                                          .max = 1,
                                          .defaultValue = cell.IsReflow() ? 1.0 : 0.0,
                                          .attrs = ELayoutAttrs::Info,
                                          .words = "Off;On"},
                                         cell, &C::IsReflow, &C::SetReflow);
    return result;
}

bool ApplyLayoutOptionsAttributes(CSkinUIElementsHandler& handler, Layout::ILayoutOptions* options,
                                  const Attributes& attributes)
{
    // Without options there is no placement to set, and that counts as success.
    if (options == nullptr)
        return true;
    // An alignment changes only on one of its keywords.
    SLayoutOptionsSettings settings;
    UIAttributeTables::ApplyAttributes(kLayoutOptionsAttributes, attributes, settings);
    // -1 marks an alignment for which no keyword was read. Skipping it leaves the alignment that
    // the options already have.
    if (settings.hAlign != -1)
        options->SetHAlign(settings.hAlign);
    if (settings.vAlign != -1)
        options->SetVAlign(settings.vAlign);
    // A position is passed on only when its attribute was given, so that "0" places the cell at 0
    // while a missing attribute leaves the options as they are.
    if (settings.hasX)
        options->SetX(settings.x);
    if (settings.hasY)
        options->SetY(settings.y);
    // "50%" is a share of the group; an absolute size is the cell's own business.
    namespace Rules = UIAttributeTables::Rules;
    // "50%" sets a relative width of 0.5. For "200" the call returns false and nothing happens
    // here, since the cell took its absolute size when it was built.
    if (float fraction = 0; ReadPercentage(UIAttributeTables::ReadText(attributes, Rules::kWidthText), fraction))
        options->SetRelativeWidth(fraction);
    if (float fraction = 0; ReadPercentage(UIAttributeTables::ReadText(attributes, Rules::kHeightText), fraction))
        options->SetRelativeHeight(fraction);
    // Unlike the alignments and positions, the stretch is set each time, so a missing "flex"
    // overwrites the options' value with the setting's fallback.
    options->SetStretch(settings.stretch);

    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
        !exposure || exposure.SkinModel() == nullptr)
        return true;
    using O = Layout::ILayoutOptions;
    // The options' changed event goes with each of these params, so an alignment changed from
    // elsewhere can be announced too. If this first one fails, the remaining ones are not
    // published.
    if (!ExposeLayoutParam(handler, attributes,
                           {.suffix = "h_align",
                            .displayName = "H Align",
                            .type = UIAttributeTables::EParamType::kInteger,
                            .min = 0,
                            .max = 2,
                            .defaultValue = static_cast<double>(options->GetHAlign()),
                            .attrs = ELayoutAttrs::Info,
                            .words = "left;center;right"},
                           *options, &O::GetHAlign, &O::SetHAlign, &options->GetChangedEvent()))
        return false;
    bool result = ExposeLayoutParam(handler, attributes,
                                    {.suffix = "v_align",
                                     .displayName = "V Align",
                                     .type = UIAttributeTables::EParamType::kInteger,
                                     .min = 0,
                                     .max = 2,
                                     .defaultValue = static_cast<double>(options->GetVAlign()),
                                     .attrs = ELayoutAttrs::Info,
                                     .words = "top;center;bottom"},
                                    *options, &O::GetVAlign, &O::SetVAlign, &options->GetChangedEvent());
    // The limits given here are starting values: as a Param row, "flex" also passes through the
    // call that reads range attributes.
    result = result && ExposeLayoutParam(handler, attributes,
                                         {.suffix = "flex",
                                          .displayName = "Flex",
                                          .type = UIAttributeTables::EParamType::kReal,
                                          .min = 0,
                                          .max = 100,
                                          .defaultValue = static_cast<double>(options->GetStretch()),
                                          .attrs = ELayoutAttrs::Param,
                                          .words = nullptr},
                                         *options, &O::GetStretch, &O::SetStretch, &options->GetChangedEvent());
    return result;
}

// Joins a cell to the tree in the same way as PushContainerCell, but pushes it with the handler's
// current font, escapement and text colour in place of a style given by the caller. The caller
// must have applied the cell's own attributes already, because a root cell's scaling is multiplied
// here.
bool AddCellToCurrentGroup(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell* cell,
                           const Attributes& attributes)
{
    // The innermost open cell is the parent; with none open it is the handler's root cell, which
    // may be null.
    Layout::ILayoutCell* current = handler.GetCellDepth() > 0 ? handler.GetCurrentCell() : handler.GetRootState().rootCell;
    auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(current);
    bool result = true;
    if (group != nullptr && cell != nullptr)
    {
        Layout::ILayoutOptions* options = group->AddChild(cell, Layout::CLayoutOptions(), 1);
        result = ApplyLayoutOptionsAttributes(handler, options, attributes);
    }
    // Reached when there is no parent or when the parent is a cell that cannot hold children.
    if (cell != nullptr && group == nullptr)
    {
        // A window's content: a root cell of its own, at the skin's scale.
        if (ISkinUI* ui = handler.GetSkinUI())
        {
            // The skin's scale is applied at the root alone: a cell scaled 0.5 in a skin at 2 ends
            // up at 1. Doing the same for a nested cell would need care, as it sits below a root
            // that already carries the factor.
            cell->SetScaling(cell->GetScaling() * ui->GetSkinScale());
            ui->AddReleasable(new CoreUtilities::TDestroyAdapter<Layout::ILayoutCell>(cell));
        }
        handler.AddFurtherRootCell(cell);
    }
    // Done for a null cell and after a failed placement as well, so that the matching pop finds
    // its level.
    handler.PushCell(cell, handler.GetCurrentFont(), handler.GetCurrentFontEscapement(), handler.GetCurrentTextColor());
    return result;
}

} // namespace Velmo::AppEngine::SkinUI
