#pragma once

// The layout attributes every UI element reads for its cell, how a new cell joins the current
// group, and the cell properties a skin's model may read and drive: each is published under
// the element's id, a point and a suffix (id.width, id.display, id.h_align ...) when the skin
// refers to it. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

namespace Velmo::Layout
{
class IGroupLayoutCell;
class CGroupLayoutCell;
class ILayoutOptions;
} // namespace Velmo::Layout

namespace Velmo::AppEngine
{

namespace SkinUI
{

// The layout attributes of a cell, each a whole number at the text's start unless said.
namespace LayoutRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
// Alignment keywords: a cell's content is centred (1) on any other text; a cell's place in its
// group keeps its alignment (-1).
inline constexpr SAttributeRule kInternalHAlign{.name = "internal_h_align",
                                                .read = ERead::kKeyword,
                                                .fallback = 1,
                                                .keywords = UIAttributeTables::Rules::kHAlignKeywords};
inline constexpr SAttributeRule kInternalVAlign{.name = "internal_v_align",
                                                .read = ERead::kKeyword,
                                                .fallback = 1,
                                                .keywords = UIAttributeTables::Rules::kVAlignKeywords};
inline constexpr SAttributeRule kHAlign{
    .name = "h_align", .read = ERead::kKeyword, .fallback = -1, .keywords = UIAttributeTables::Rules::kHAlignKeywords};
inline constexpr SAttributeRule kVAlign{
    .name = "v_align", .read = ERead::kKeyword, .fallback = -1, .keywords = UIAttributeTables::Rules::kVAlignKeywords};
inline constexpr SAttributeRule kDisplay{"display", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kHOffset{"h_offset", ERead::kInt, 0};
inline constexpr SAttributeRule kVOffset{"v_offset", ERead::kInt, 0};
// -1: no bound.
inline constexpr SAttributeRule kMinWidth{"min_width", ERead::kInt, -1};
inline constexpr SAttributeRule kMinHeight{"min_height", ERead::kInt, -1};
inline constexpr SAttributeRule kMaxWidth{"max_width", ERead::kInt, -1};
inline constexpr SAttributeRule kMaxHeight{"max_height", ERead::kInt, -1};
// The ranges of the exposed margins and spacing.
inline constexpr SAttributeRule kMinHMargin{"min_h_margin", ERead::kInt, -100};
inline constexpr SAttributeRule kMaxHMargin{"max_h_margin", ERead::kInt, 100};
inline constexpr SAttributeRule kMinVMargin{"min_v_margin", ERead::kInt, -100};
inline constexpr SAttributeRule kMaxVMargin{"max_v_margin", ERead::kInt, 100};
inline constexpr SAttributeRule kMinSpacing{"min_spacing", ERead::kInt, -100};
inline constexpr SAttributeRule kMaxSpacing{"max_spacing", ERead::kInt, 100};
// A fixed position in the group (the number at the text's start, 0 for none) when given.
inline constexpr SAttributeRule kHPosition{"h_position", ERead::kText};
inline constexpr SAttributeRule kVPosition{"v_position", ERead::kText};
// The share of the group's free room the cell takes (a real, 0 when not given); a TABLE_ROW
// reads it in double precision, a cell in single.
inline constexpr SAttributeRule kFlex{"flex", ERead::kFloat, 0.0};
inline constexpr SAttributeRule kRowFlex{"flex", ERead::kDouble, 0.0};
} // namespace LayoutRules

// What a cell's own layout attributes say (its scaling aside).
struct SLayoutCellSettings
{
    int internalHAlign = 1;
    int internalVAlign = 1;
    bool display = true;
    int hOffset = 0, vOffset = 0;
    int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};
extern const UIAttributeTables::TAttribute<SLayoutCellSettings> kLayoutCellAttributes[9];

// What a cell's attributes say of its place in its group: an alignment (-1 kept) and a fixed
// position only when given, and the flex. (A size relative to the group, "width" or "height"
// as a percentage, is read beside them.)
struct SLayoutOptionsSettings
{
    int hAlign = -1, vAlign = -1;
    bool hasX = false, hasY = false;
    int x = 0, y = 0;
    float stretch = 0;
};
extern const UIAttributeTables::TAttribute<SLayoutOptionsSettings> kLayoutOptionsAttributes[5];

// Internal alignment, display, offsets, scaling, minimum and maximum size, and their objects.
// False when the scaling, a descriptor attribute or a registration failed.
bool ApplyLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell& cell,
                               const Containers::IConstNamedAttributes& attributes);
// The above plus reflow, flip and spacing flex, and the layout type, spacing and reflow objects.
bool ApplyGroupLayoutCellAttributes(CSkinUIElementsHandler& handler, Layout::CGroupLayoutCell& cell,
                                    const Containers::IConstNamedAttributes& attributes);
// Alignment, fixed position, size relative to the group and flex of a cell in its group; true
// and nothing read without options.
bool ApplyLayoutOptionsAttributes(CSkinUIElementsHandler& handler, Layout::ILayoutOptions* options,
                                  const Containers::IConstNamedAttributes& attributes);
// Adds the cell (may be null: a window element) to the current group and makes it the current
// group; a cell with no group around it becomes a root cell of the skin.
bool AddCellToCurrentGroup(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell* cell,
                           const Containers::IConstNamedAttributes& attributes);

} // namespace SkinUI
} // namespace Velmo::AppEngine
