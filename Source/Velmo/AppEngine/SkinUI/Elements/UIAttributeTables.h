#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/ElementExposure.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"

namespace Velmo::GUI
{
class ICursor;
class IKeyEvent;
class IResourcesManager;
} // namespace Velmo::GUI

namespace Velmo::AppEngine
{

class CSkinUIElementsHandler;
class CSkinModelExposure;
class CSkinModelFactory;
class ISkinModel;

// The fixed vocabularies of UI element attributes and the small translations over them.
namespace UIAttributeTables
{

// The index of a system cursor name ("normal", "hand", ..., "open_hand"; exact case); -1
// for any other name.
int FindSystemCursor(const std::string& name);

// The cursor of the "cursor" attribute: "system::" anywhere selects the system cursor named
// after its first occurrence, anything else is a cursor file loaded through `resources`
// (null: the process-wide manager). None (with a warning in the skin's log when the text
// names no cursor) when the attribute is absent or empty.
std::unique_ptr<GUI::ICursor> LoadCursorAttribute(CSkinUIElementsHandler& handler,
                                                  const Containers::IConstNamedAttributes& attributes,
                                                  GUI::IResourcesManager* resources = nullptr);

// The name of a key event's key: the typed character itself for a character, "Enter",
// "Space", ..., "F20" for the named keys, empty for any other code. `buffer` holds the
// character's text (the result points into it until the next call).
const char* KeyToName(const GUI::IKeyEvent& event, std::string& buffer);

// The key filter of key-event objects: "all", or a ";"-separated list of key names.
class CKeysFilter
{
public:
    CKeysFilter() = default;
    explicit CKeysFilter(std::string filterText) : text(std::move(filterText)) {}
    void SetText(std::string filterText) { text = std::move(filterText); }
    const std::string& GetText() const { return text; }
    bool Accepts(const GUI::IKeyEvent& event) const;

private:
    std::string text;
    mutable std::string nameBuffer;
};


// Import flags of a nested skin: 0x01 always, 0x02 variables, 0x04 templates, 0x08 defines;
// each unless its "import_..." attribute is "false" or "0".
enum EImportFlags
{
    kImportBase = 0x01,
    kImportVariables = 0x02,
    kImportTemplates = 0x04,
    kImportDefines = 0x08,
};
int GetImportFlags(const Containers::IConstNamedAttributes& attributes);

// The attributes of a nested skin's content: the element's, with "id" suffixed ".content",
// without those that stay with the enclosing element, and mouse-sensitive.
void PrepareContentAttributes(const Containers::IConstNamedAttributes& attributes,
                              Containers::CNamedAttributes& content);

// The one reader and its rules, shared with the model tags.
using ModelAttributes::ERead;
using ModelAttributes::ReadAttribute;
using ModelAttributes::ReadString;
using ModelAttributes::ReadText;
using ModelAttributes::SAttributeRule;
using ModelAttributes::SAttributeValue;
using ModelAttributes::WithFallback;

// The flag, number or text of a single rule, through the reader.
inline bool ReadFlag(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    return ReadAttribute(attributes, rule).flag;
}
inline int ReadInt(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    return ReadAttribute(attributes, rule).integer;
}
// A colour whose default is known only at load time (such as the text colour of the style).
Core::CColor ReadColor(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule,
                       const Core::CColor& fallback);

// A pen's dash style of a text rule: 0 solid (absent or unknown), 1 "dash", 2 "dot",
// 3 "dash_dot", 4 "dash_dot_dot".
int ReadDashStyle(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule);

// Two attributes, horizontal and vertical, that default to a third one read by the same rule
// ("h_margin" and "v_margin" to "margin").
struct SAttributePair
{
    SAttributeRule both; // kInt or kDouble
    const char* horizontal;
    const char* vertical;
};
struct SPairValue
{
    SAttributeValue horizontal;
    SAttributeValue vertical;
};
SPairValue ReadPair(const Containers::IConstNamedAttributes& attributes, const SAttributePair& pair);

// A keyword of an attribute and the value it gives.
using ModelAttributes::SKeyword;

// A text rule's attribute absent or empty.
inline bool IsUnset(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    return ModelAttributes::IsEmptyText(ModelAttributes::ReadText(attributes, rule));
}

// A group cell's "layout_type": 0 "row", 2 "layer_stack", else 1 (a column).
int ReadLayoutType(const Containers::IConstNamedAttributes& attributes);

// An opacity attribute of a text rule: "50%" is a percentage, any other text a fraction (1
// when it is no number). False, with `value` untouched, when the attribute is absent or empty.
// In the caller's precision (float or double), not clamped.
template <class T>
bool ReadOpacity(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule, T& value)
{
    const char* text = ModelAttributes::ReadText(attributes, rule);
    if (text == nullptr || *text == '\0')
        return false;
    const bool percent = std::strchr(text, '%') != nullptr;
    const SAttributeRule number{rule.name, std::is_same_v<T, float> ? ERead::kFloat : ERead::kDouble,
                                percent ? 100.0 : 1.0};
    const SAttributeValue read = ReadAttribute(attributes, number);
    if constexpr (std::is_same_v<T, float>)
        value = percent ? read.single * 0.01f : read.single;
    else
        value = percent ? read.real * 0.01 : read.real;
    return true;
}

// Where an element's model objects go (its id, the object filter and the factory).
using AppEngine::SElementExposure;

// The opening of every exposure of an element: its id when not empty, with the filter and
// the factory of `handler`.
SElementExposure OpenElementExposure(CSkinUIElementsHandler& handler,
                                     const Containers::IConstNamedAttributes& attributes);

// The kind of value an exposed attribute's param holds.
using DerivedParams::EParamType;

// How a row's attribute is also published to the skin model: as the param id + "." + prefix
// + `name` of `type` over `min` .. `max`, `words` naming its values, its default the value the
// element took; `expose` builds it over the target (ExposeThrough below, or a function of the
// family). A row without a name is only read. Rows name their fields:
// {.name = "paused", .type = EParamType::kTwoState, .max = 1, .words = "running;paused", ...}.
template <class Target>
struct TExposure
{
    const char* name = nullptr;
    EParamType type = EParamType::kTwoState;
    double min = 0;
    double max = 0;
    const char* words = nullptr;
    // The element's name + ".min", ".max" and ".default" attributes win over the range.
    bool rangeAttributes = false;
    bool (*expose)(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                   const char* prefix, Target& target, const TExposure& exposure) = nullptr;
};

// A row of an element family's table: the attribute, where its value goes and whether and as
// what it is exposed.
template <class Target>
struct TAttribute
{
    SAttributeRule rule;
    void (*apply)(Target& target, const SAttributeValue& value);
    TExposure<Target> exposure = {};
};

// Reads every row of `table` in order, under `prefix` when given, and hands each value to its row.
template <class Target, std::size_t N>
void ApplyAttributes(const TAttribute<Target> (&table)[N], const Containers::IConstNamedAttributes& attributes,
                     Target& target, const std::string& prefix = {})
{
    for (const TAttribute<Target>& row : table)
        row.apply(target, prefix.empty() ? ReadAttribute(attributes, row.rule) : ReadAttribute(attributes, row.rule, prefix));
}

// A row's param over the target's getter and setter; `Changed`, when given, is the target's
// change event of that property (else the param notifies its own writes).
template <class Target, auto Getter, auto Setter, auto Changed = nullptr>
bool ExposeThrough(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                   const char* prefix, Target& target, const TExposure<Target>& exposure)
{
    const DerivedParams::SFixed fixed{.suffix = exposure.name,
                                      .type = exposure.type,
                                      .min = exposure.min,
                                      .max = exposure.max,
                                      .defaultValue = static_cast<double>((target.*Getter)()),
                                      .words = exposure.words,
                                      .rangeAttributes = exposure.rangeAttributes};
    Core::IEventProvider* event = nullptr;
    if constexpr (Changed != nullptr)
        event = &(target.*Changed)();
    CSkinModelFactory& factory = *OpenElementExposure(handler, attributes).factory;
    return DerivedParams::AddParam(factory, attributes, prefix, fixed, target, Getter, Setter, event);
}

// Publishes the exposed rows of `table` in their order, under the element's id and `prefix`.
// False when one of them failed (the others are still built).
template <class Target, std::size_t N>
bool ExposeAttributes(CSkinUIElementsHandler& handler, const TAttribute<Target> (&table)[N],
                      const Containers::IConstNamedAttributes& attributes, Target& target,
                      const char* prefix = nullptr)
{
    bool result = true;
    for (const TAttribute<Target>& row : table)
        if (row.exposure.name != nullptr && row.exposure.expose != nullptr)
            result = row.exposure.expose(handler, attributes, prefix, target, row.exposure) && result;
    return result;
}

// A bit of a flags word that one attribute sets.
struct SFlagAttribute
{
    SAttributeRule rule; // a flag rule
    int bit;
};

// The bits of the rows whose flag the attributes set.
template <std::size_t N>
int ReadFlags(const SFlagAttribute (&table)[N], const Containers::IConstNamedAttributes& attributes)
{
    int flags = 0;
    for (const SFlagAttribute& row : table)
        if (ReadAttribute(attributes, row.rule).flag)
            flags |= row.bit;
    return flags;
}

// Attributes that several element families read, each declared once.
namespace Rules
{
// The mouse and wheel settings of the controls.
inline constexpr SAttributeRule kResetModifierKey{"reset_modifier_key", ERead::kEquals, 0, "ctrl"};
inline constexpr SAttributeRule kReverseMouseWheel{"reverse_mouse_wheel", ERead::kEquals, 0, "true"};
inline constexpr SAttributeRule kWheelEndCaptureDelay{"mouse_wheel_end_capture_delay_ms", ERead::kInt, 200};
inline constexpr SAttributeRule kFineEditDialog{"fine_edit_dialog_enabled", ERead::kOnUnlessFalse};
// The drag range in pixels; -1 when not given.
inline constexpr SAttributeRule kPixelRange{"pixel_range", ERead::kInt, -1};
// Controls and most widgets take the mouse unless told not to; meters and graphs only when told to.
inline constexpr SAttributeRule kMouseSensitive{"mouse_sensitive", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kMouseSensitiveWhenTrue{"mouse_sensitive", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kVisible{"visible", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kHorizontal{"orientation", ERead::kEquals, 0, "horizontal"};
inline constexpr SAttributeRule kVertical{"orientation", ERead::kEquals, 0, "vertical"};
// A film strip laid out left to right (top to bottom otherwise).
inline constexpr SAttributeRule kHorizontalStrip{"image_orientation", ERead::kEquals, 0, "horizontal"};
inline constexpr SAttributeRule kImagesCount{"images_count", ERead::kInt, 2};
inline constexpr SAttributeRule kAntiAlias{"anti_alias", ERead::kOnUnlessFalse};
// A track's margins, in pixels before scaling.
inline constexpr SAttributeRule kMarginBefore{"margin_before", ERead::kInt, 0};
inline constexpr SAttributeRule kMarginAfter{"margin_after", ERead::kInt, 0};
// A size given in the element (-1 when not, or not a whole number text).
inline constexpr SAttributeRule kGivenWidth{"width", ERead::kDoubleStrict, -1};
inline constexpr SAttributeRule kGivenHeight{"height", ERead::kDoubleStrict, -1};
// The same two names as some elements read them, each kept as it reads today: a TABLE takes
// the whole number at the text's start ("50%" is 50), -1 when none; a widget's cell counts a
// size as given when a real number starts the text (-1 otherwise); a layout cell's options
// and a TABLE_ROW take the text, a percentage included.
inline constexpr SAttributeRule kTableWidth{"width", ERead::kInt, -1};
inline constexpr SAttributeRule kTableHeight{"height", ERead::kInt, -1};
inline constexpr SAttributeRule kCellWidth{"width", ERead::kDouble, -1};
inline constexpr SAttributeRule kCellHeight{"height", ERead::kDouble, -1};
inline constexpr SAttributeRule kWidthText{"width", ERead::kText};
inline constexpr SAttributeRule kHeightText{"height", ERead::kText};
inline constexpr SAttributePair kMargins{{"margin", ERead::kInt, 0}, "h_margin", "v_margin"};
inline constexpr SAttributeRule kSpacing{"spacing", ERead::kInt, 0};
inline constexpr SAttributePair kSpacings{kSpacing, "h_spacing", "v_spacing"};
// The levels a skin's log shows: information only when asked for, warnings and messages
// unless turned off.
inline constexpr SAttributeRule kShowInfo{"show_info", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kShowWarnings{"show_warnings", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kShowMessages{"show_messages", ERead::kOnUnlessFalse};
// A colour range's ends, black to white.
inline constexpr SAttributeRule kLowColor{"low_color", ERead::kColor, 0x000000};
inline constexpr SAttributeRule kHighColor{"high_color", ERead::kColor, 0xFFFFFF};
// The points a curve of curves draws.
inline constexpr SAttributeRule kCurvePositionsCount{"positions_count", ERead::kInt, 1024};
// A background colour, black when not readable (elements without one have none at all).
inline constexpr SAttributeRule kBackgroundColor{"background_color", ERead::kColor, 0x000000};
// The same as text: absent or empty means the element has no background colour of its own.
inline constexpr SAttributeRule kBackgroundColorText{"background_color", ERead::kText};
// State kept with the plug-in's: a nested skin's data, a 3-D view's viewpoint (only when asked for).
inline constexpr SAttributeRule kPersistent{"persistent", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kPersistentViewpoint{"persistent_viewpoint", ERead::kOnWhenTrue};
// An element's "scaling": a number or a formula (the parser's); without a parser the number
// at the text's start.
inline constexpr SAttributeRule kScalingText{"scaling", ERead::kText};
inline constexpr SAttributeRule kScaling{"scaling", ERead::kDouble, 1.0};
// The actions a button runs on a left click ("action", else "action_id") and a right click,
// and the param info a menu button's entries are shown by.
inline constexpr SAttributeRule kAction{"action", ERead::kText};
inline constexpr SAttributeRule kActionId{"action_id", ERead::kText};
inline constexpr SAttributeRule kRightClickActionId{"right_click_action_id", ERead::kText};
inline constexpr SAttributeRule kDisplayParamInfoId{"display_param_info_id", ERead::kText};
// The positions a control's param takes (-1: the param's own). A curve of curves reads the
// same name with another default (kCurvePositionsCount).
inline constexpr SAttributeRule kPositionsCount{"positions_count", ERead::kInt, -1};
// A SKIN's right-click action (an object id; empty: none) and its background picture.
inline constexpr SAttributeRule kRightClickAction{"right_click_action", ERead::kText};
inline constexpr SAttributeRule kBackgroundImage{"background_image", ERead::kText};
// The objects an element connects to (also under an axis' prefix: "x_param_id" ...).
inline constexpr SAttributeRule kStringId{"string_id", ERead::kText};
inline constexpr SAttributeRule kParamInfoId{"param_info_id", ERead::kText};
inline constexpr SAttributeRule kZoomParamId{"zoom_param_id", ERead::kText};
inline constexpr SAttributeRule kOffsetParamId{"offset_param_id", ERead::kText};
using ModelAttributes::Rules::kCurveId;
using ModelAttributes::Rules::kSurfaceId;
// A nested skin's content: a file ("src", found as the parser finds files) or the text itself.
inline constexpr SAttributeRule kSubSkinSource{"src", ERead::kText};
inline constexpr SAttributeRule kSubSkinInner{"innerVUIML", ERead::kText};
// Root folders of file paths, a ";" list; file types, a ";" list of patterns.
inline constexpr SAttributeRule kRootPath{"root_path", ERead::kText};
inline constexpr SAttributeRule kFileTypes{"file_types", ERead::kText};
// The strings a file choice writes its path and name to, and a menu item's check param.
inline constexpr SAttributeRule kFilePathStringId{"file_path_string_id", ERead::kText};
inline constexpr SAttributeRule kFileNameStringId{"file_name_string_id", ERead::kText};
inline constexpr SAttributeRule kCheckedParamId{"checked_param_id", ERead::kText};
// An element's opacity (ReadOpacity).
inline constexpr SAttributeRule kOpacity{"opacity", ERead::kText};
// A cursor: "system::" and a system cursor's name, else a cursor file.
inline constexpr SAttributeRule kCursor{"cursor", ERead::kText};
// A pen's dash style (ReadDashStyle) of the main, origin and subdivision lines.
inline constexpr SAttributeRule kPenStyle{"pen_style", ERead::kText};
inline constexpr SAttributeRule kOriginPenStyle{"origin_pen_style", ERead::kText};
inline constexpr SAttributeRule kSubdivPenStyle{"subdiv_pen_style", ERead::kText};
// A text's alignment words as given (null when absent): "left", "center", "right" and
// "top", "center", "bottom".
inline constexpr SAttributeRule kTextHAlign{"text_h_align", ERead::kText};
inline constexpr SAttributeRule kTextVAlign{"text_v_align", ERead::kText};
// A widget of the system's rather than a light one (only when asked for).
inline constexpr SAttributeRule kSystemWidget{"system_widget", ERead::kOnWhenTrue};
// A widget's size the user changes becomes its cell's fixed size (only when asked for).
inline constexpr SAttributeRule kEnableResize{"enable_resize", ERead::kOnWhenTrue};
// A picture tiled or stretched over its element (each only when asked for).
inline constexpr SAttributeRule kRepeat{"repeat", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kStretch{"stretch", ERead::kOnWhenTrue};
// A skin drawn in light widgets unless turned off.
inline constexpr SAttributeRule kLightMode{"light_mode", ERead::kOnUnlessFalse};
// Alignment keywords: 0 left or top, 2 right or bottom; callers centre (1) on any other text.
inline constexpr SKeyword kHAlignKeywords[] = {{"left", 0}, {"right", 2}};
inline constexpr SKeyword kVAlignKeywords[] = {{"top", 0}, {"bottom", 2}};
} // namespace Rules

// A colour range's ends (black to white) and, for the colour maps and the colour scale, its
// orientation (exactly "vertical").
template <class TGraphics>
inline constexpr TAttribute<TGraphics> kColorEndsAttributes[] = {
    {Rules::kLowColor, [](TGraphics& graphics, const SAttributeValue& value) { graphics.SetLowColor(value.color); }},
    {Rules::kHighColor, [](TGraphics& graphics, const SAttributeValue& value) { graphics.SetHighColor(value.color); }},
};
template <class TGraphics>
inline constexpr TAttribute<TGraphics> kColorRangeAttributes[] = {
    kColorEndsAttributes<TGraphics>[0],
    kColorEndsAttributes<TGraphics>[1],
    {Rules::kVertical,
     [](TGraphics& graphics, const SAttributeValue& value) { graphics.SetOrientation(value.flag ? 1 : 0); }},
};

// The reset key and wheel settings of a control's mouse handling (knobs, sliders, pads):
// Ctrl resets when "reset_modifier_key" is "ctrl" (Alt otherwise), the wheel turns the
// other way when "reverse_mouse_wheel" is "true", and a wheel capture ends after the
// delay, never negative.
template <class TMouse>
inline constexpr TAttribute<TMouse> kControlMouseAttributes[] = {
    {Rules::kResetModifierKey,
     [](TMouse& mouse, const SAttributeValue& value) {
         mouse.SetResetModifierKey(value.flag ? TMouse::kControl : TMouse::kAlt);
     }},
    {Rules::kReverseMouseWheel, [](TMouse& mouse, const SAttributeValue& value) { mouse.SetReverseMouseWheel(value.flag); }},
    {Rules::kWheelEndCaptureDelay,
     [](TMouse& mouse, const SAttributeValue& value) {
         mouse.wheelEndCaptureDelayMs = value.integer < 0 ? 0 : value.integer;
     }},
};

} // namespace UIAttributeTables

} // namespace Velmo::AppEngine
