/*
 * Turns the layout tags of a skin into cells and links them into a tree. A start function takes
 * the inherited style from BeginElement, builds its cell from the attributes, applies the cell's
 * own settings, and then hands it to PushContainerCell, which joins it to the enclosing group and
 * makes it the current cell for the tags nested inside. A table row adds no cell of its own: it
 * describes itself to the current table. The handler's stacks are the shared state, so a start
 * function pushes its levels even when an attribute failed, and reports the failure through its
 * return value.
 */
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SimpleDrawers.h"
#include "Velmo/Layout/GroupLayoutCell.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Layout/LayoutOptions.h"
#include "Velmo/Layout/TableLayoutCell.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
namespace Rules = UIAttributeTables::Rules;

} // namespace

Core::CColor ColorFromRef(std::uint32_t value)
{
    // The low byte is red: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return Core::CColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

bool PushContainerCell(CSkinUIElementsHandler& handler, Layout::IGroupLayoutCell* cell, const Attributes& attributes,
                       const SElementStyle& inherited)
{
    // With no cell pushed yet, the handler's root cell, if it has one, is the parent.
    Layout::ILayoutCell* current =
        handler.GetCellDepth() > 0 ? handler.GetCurrentCell() : handler.GetRootState().rootCell;
    auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(current);
    bool result = true;
    if (group != nullptr && cell != nullptr)
    {
        // The placement belongs to the child's entry in the group, so its attributes can be
        // applied only after AddChild has returned the options.
        Layout::ILayoutOptions* options = group->AddChild(cell, Layout::CLayoutOptions(), 1);
        result = ApplyLayoutOptionsAttributes(handler, options, attributes);
    }
    else if (cell != nullptr)
    {
        // No group around: a root cell of the skin, at the skin's zoom.
        if (ISkinUI* ui = handler.GetSkinUI())
        {
            // Multiplies instead of assigning, since the cell already carries its own "scaling"
            // attribute: 1.5 at a skin scale of 2 becomes 3. Nested cells skip this step. The
            // callers in this file therefore apply the cell's attributes before they come here.
            cell->SetScaling(cell->GetScaling() * ui->GetSkinScale());
            ui->AddReleasable(new CoreUtilities::TDestroyAdapter<Layout::ILayoutCell>(cell));
        }
        handler.AddFurtherRootCell(cell);
    }
    // Runs on every path, also for a null cell or a failed placement, so that the level the end
    // tag pops is there.
    handler.PushCell(cell, inherited.font, inherited.escapement, inherited.textColor);
    return result;
}

bool StartGroupCell(CSkinUIElementsHandler& handler, const Attributes& attributes, int layoutType)
{
    // Must come before the cell is built: the style it returns is what PushContainerCell stores
    // for the children.
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    // A group's size: 0 (its content's) when not given.
    const int width =
        TruncatedLength(UIAttributeTables::ReadAttribute(attributes, WithFallback(Rules::kGivenWidth, 0)).real);
    const int height =
        TruncatedLength(UIAttributeTables::ReadAttribute(attributes, WithFallback(Rules::kGivenHeight, 0)).real);
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, Rules::kMargins);
    const int spacing = UIAttributeTables::ReadInt(attributes, Rules::kSpacing);
    auto* cell = new Layout::CGroupLayoutCell(width, height, margins.horizontal.integer, margins.vertical.integer,
                                              spacing, layoutType);
    // Both results are kept in variables and joined at the end. Writing the calls as one &&
    // expression would skip the push after a bad attribute and leave the cell stack one level
    // short.
    const bool applied = ApplyGroupLayoutCellAttributes(handler, *cell, attributes);
    // The size follows the content only when the attribute is absent. A text such as "50%" counts
    // as given, so it turns this off here and becomes a relative width once the cell has its
    // layout options.
    cell->SetAutoWidth(UIAttributeTables::IsUnset(attributes, Rules::kWidthText));
    cell->SetAutoHeight(UIAttributeTables::IsUnset(attributes, Rules::kHeightText));
    const bool pushed = PushContainerCell(handler, cell, attributes, inherited);
    return applied && pushed;
}

bool StartColumn(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    return StartGroupCell(handler, attributes, 1);
}

bool StartRow(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    return StartGroupCell(handler, attributes, 0);
}

bool StartLayerStack(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    return StartGroupCell(handler, attributes, 2);
}

bool StartCell(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    // The one group tag whose direction comes from its attributes; the three above fix it by their
    // name.
    return StartGroupCell(handler, attributes, UIAttributeTables::ReadLayoutType(attributes));
}

bool StartTable(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, Rules::kMargins);
    const UIAttributeTables::SPairValue spacings = UIAttributeTables::ReadPair(attributes, Rules::kSpacings);
    auto* table = new Layout::CTableLayoutCell(0, 0, margins.horizontal.integer, margins.vertical.integer,
                                               spacings.horizontal.integer, spacings.vertical.integer);
    // Makes the table the one that GetCurrentTable returns to the rows inside it. It is also
    // pushed as a cell below, because the cells of those rows look for their parent on the cell
    // stack.
    handler.PushTable(table);
    const bool applied = ApplyLayoutCellAttributes(handler, *table, attributes);
    const int width = UIAttributeTables::ReadInt(attributes, Rules::kTableWidth);
    const int height = UIAttributeTables::ReadInt(attributes, Rules::kTableHeight);
    // -1 stands for a dimension that follows the content. With width -1 and height 200 the width
    // is automatic, the explicit size becomes 0 x 200 and the size passed on is -1 x 200.
    table->SetAutoWidth(width == -1);
    table->SetAutoHeight(height == -1);
    // A given dimension is the table's own size, which its percentage rows share out.
    table->SetExplicitSize(Core::C2DSize(std::max(width, 0), std::max(height, 0)));
    table->SetSize(Core::C2DSize(width, height));
    const bool pushed = PushContainerCell(handler, table, attributes, inherited);
    return applied && pushed;
}

bool StartTableRow(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    // The row's end pops one inherited level, also when the row is refused.
    handler.PushInheritedState(inherited.font, inherited.escapement, inherited.textColor);
    // Looked up after the push above, so the refusal below still leaves the level that the row's
    // end pops.
    Layout::CTableLayoutCell* table = handler.GetCurrentTable();
    if (table == nullptr)
    {
        handler.GetModelFactory().LogError("Cannot TABLE_ROW element outside a TABLE element.");
        return false;
    }
    Layout::CTableLayoutCell::CRowOptions row;
    // "25%" gives a relative height of 0.25 and "40" a fixed height of 40. A missing, empty or
    // unreadable text leaves both fields at the defaults of CRowOptions.
    if (const char* height = UIAttributeTables::ReadAttribute(attributes, Rules::kHeightText).text;
        height != nullptr && height[0] != '\0')
    {
        const std::size_t length = std::strlen(height);
        if (height[length - 1] == '%')
        {
            char* end = nullptr;
            // The C locale keeps the point as decimal separator whatever the user's settings are.
            // "150%" is clamped to 100 and stored as 1.0, "-5%" as 0.
            const double percent = strtod_l(height, &end, CoreUtilities::GetCLocale());
            // A share beyond the whole table (or no number) would size the row past any paint.
            if (end != height && std::isfinite(percent))
                row.relativeHeight = static_cast<float>(std::clamp(percent, 0.0, 100.0) * 0.01);
        }
        else
        {
            char* end = nullptr;
            // Reading stops at the first character that is no digit, so "40px" gives 40. Negative
            // values and values from 1000000 up are ignored.
            const long pixels = std::strtol(height, &end, 10);
            if (end != height && pixels >= 0 && pixels < 1000000)
                row.fixedHeight = static_cast<std::int32_t>(pixels);
        }
    }
    row.stretch = UIAttributeTables::ReadAttribute(attributes, LayoutRules::kRowFlex).real;
    // No cell is pushed for the row, so the cells inside it are added to the current cell, which
    // is normally the table.
    table->AddRow(row);
    return true;
}

bool StartWidget(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    // colorDrawer stays null without a background colour, and that later decides whether there is
    // a colour to publish.
    Graphics::I2DGraphics* graphics = nullptr;
    Graphics::CColorDrawer* colorDrawer = nullptr;
    if (UIAttributeTables::IsUnset(attributes, Rules::kBackgroundColorText))
        graphics = new Graphics::C2DEmptyGraphics(true, true);
    else
        graphics = colorDrawer =
            new Graphics::CColorDrawer(UIAttributeTables::ReadAttribute(attributes, Rules::kBackgroundColor).color, true);
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, 1);

    ApplyGraphicsSize(*graphics, attributes, handler.GetPixelScaleFactor());

    bool exposed = true;
    // The lambdas keep the raw drawer pointer that the widget was built on, so the published
    // colour must not be used after that drawer is gone.
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes); colorDrawer != nullptr && exposure)
        exposed = ExposeColor(
            handler, exposure.Name(".background_color").c_str(), attributes,
            [colorDrawer] { return colorDrawer->GetColor(); },
            [colorDrawer](const Core::CColor& color) { colorDrawer->SetColor(color); }, nullptr);

    // The widget's cell carries this element's font, escapement and colour to its children.
    handler.PushInheritedState(inherited.font, inherited.escapement, inherited.textColor);
    const bool attached = AddLightWidget(handler, widget, attributes, SCellOptions{true, true, true}, 1);
    // The level was needed only while AddLightWidget read the current style; left in place, it
    // would be one more than the end tag expects.
    handler.PopInheritedState();
    return attached && exposed;
}

void RegisterContainerStartHandlers(CSkinUIElementsHandler& handler)
{
    // A new container tag needs a row here; a start function without one is not reached from the
    // parser.
    static const struct
    {
        const char* tag;
        StartFunction function;
    } starts[] = {
        {"COLUMN", &StartColumn}, {"ROW", &StartRow},     {"LAYER_STACK", &StartLayerStack},
        {"CELL", &StartCell},     {"TABLE", &StartTable}, {"TABLE_ROW", &StartTableRow},
        {"WIDGET", &StartWidget},
    };
    for (const auto& start : starts)
        RegisterStartHandler(handler, start.tag, start.function);
}

} // namespace Velmo::AppEngine::SkinUI
