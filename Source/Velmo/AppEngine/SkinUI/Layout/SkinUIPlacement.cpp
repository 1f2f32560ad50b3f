/*
 * Gives the widget of a skin element its layout cell, its place in the widget tree and its entry
 * on the handler's widget stack. AddLightWidget either makes the widget a child of the current
 * light widget, or wraps it in a native adapter and goes on through AddNativeWidget; both ways
 * build the cell with CreateWidgetLayoutCell. The pushed entry is what a nested element finds as
 * its current widget, so calls have to follow the nesting of the elements. A failed step shows in
 * the result, while later steps may still run.
 */
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"

#include <cmath>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/LightWidgetLayoutCell.h"
#include "Velmo/GUI/WidgetLayoutCell.h"
#include "Velmo/Layout/TableLayoutCell.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// Divides by the scale factor and rounds to the nearest integer: 150 at factor 1.5 gives 100, and
// 5 at factor 2 gives 3, as halves round away from zero. A factor of zero or less gives 0.
int ScaledDown(int size, double factor)
{
    return factor > 0 ? static_cast<int>(std::lround(size / factor)) : 0;
}

bool IsChildOf(GUI::ILightWidget* widget, GUI::ILightWidget* parent)
{
    return widget != nullptr && widget->GetParent() == parent;
}

// id.visible over the widget's cell, when the skin refers to it; false when the add failed.
bool ExposeCellVisibility(CSkinUIElementsHandler& handler, Layout::ILayoutCell& cell, const Attributes& attributes)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    // An element with no exposure, or a name the skin does not ask for, counts as success.
    if (!exposure)
        return true;
    CSkinModelFactory& factory = *exposure.factory;
    const std::string name = exposure.Name(".visible");
    if (!exposure.Wants(name))
        return true;
    ISkinModel* model = exposure.SkinModel();
    if (model == nullptr)
        return false;
    using Cell = Layout::ILayoutCell;
    using Info = DataModel::Objects::CParamInfo;
    using Wrapper = DataModel::TCaptureValueWrapper<Cell, DataModel::Objects::IConstParamInfo, Info, bool, bool,
                                                    DataModel::DefaultGetValueConverter<bool, double, bool>>;
    // The wrapper reads and writes the cell itself through IsShown and Show, so the cell must live
    // as long as the parameter is in use.
    auto* wrapper = new Wrapper(&cell, &Cell::IsShown, &Cell::Show);
    Info& info = wrapper->GetInfo();
    info.SetType(2);
    info.SetName(name.c_str());
    const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "visible");
    info.SetValueToText(new DataModel::Objects::CEnumToText("Hide;Show", 0, false), 1);
    info.SetMin(0);
    info.SetMax(1);
    // The default is the state the cell has now, so the layout attributes must have been applied
    // before; CreateWidgetLayoutCell calls this last for that reason.
    info.SetDefault(cell.IsShown() ? 1 : 0);
    info.SetType(0);
    // AddParam stands first so that the parameter is added even when its attributes could not be
    // read; the result is false all the same.
    return model->AddParam(name.c_str(), wrapper, exposure.filter, 1) && described;
}

} // namespace

Layout::CGroupLayoutCell* CreateWidgetLayoutCell(CSkinUIElementsHandler& handler, GUI::ILightWidget* lightWidget,
                                                 GUI::IWidget* widget, const Attributes& attributes,
                                                 const SCellOptions& options)
{
    const int type = UIAttributeTables::ReadLayoutType(attributes);
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, UIAttributeTables::Rules::kMargins);
    const int hMargin = margins.horizontal.integer;
    const int vMargin = margins.vertical.integer;
    const int spacing = UIAttributeTables::ReadInt(attributes, UIAttributeTables::Rules::kSpacing);
    GUI::CObjectLayoutCell* cell = nullptr;
    Core::C2DSize size;
    // The light widget wins when both are given; with neither there is no cell and the result is
    // null.
    if (lightWidget != nullptr)
    {
        cell = new GUI::CLightWidgetLayoutCell(lightWidget, hMargin, vMargin, spacing, type);
        size = lightWidget->GetSize();
    }
    else if (widget != nullptr)
    {
        cell = new GUI::CWidgetLayoutCell(widget, hMargin, vMargin, spacing, type);
        size = widget->GetSize();
    }
    if (cell == nullptr)
        return nullptr;
    namespace Rules = UIAttributeTables::Rules;
    cell->SetFollowMode(UIAttributeTables::ReadFlag(attributes, Rules::kEnableResize));
    // -1 stands for a size the element does not give. With sizeFlags, a cell width of 200 turns
    // automatic width off, while a missing height leaves automatic height on.
    const bool hasWidth = UIAttributeTables::ReadAttribute(attributes, Rules::kCellWidth).real != -1;
    const bool hasHeight = UIAttributeTables::ReadAttribute(attributes, Rules::kCellHeight).real != -1;
    if (options.sizeFlags)
    {
        cell->SetAutoWidth(!hasWidth);
        cell->SetAutoHeight(!hasHeight);
    }
    // The widget's size goes in before the layout attributes, so a size that
    // ApplyGroupLayoutCellAttributes sets afterwards replaces it.
    const double factor = handler.GetPixelScaleFactor();
    if (options.widthFromWidget)
        cell->SetExplicitWidth(ScaledDown(size.width, factor));
    if (options.heightFromWidget)
        cell->SetExplicitHeight(ScaledDown(size.height, factor));
    bool ok = ApplyGroupLayoutCellAttributes(handler, *cell, attributes);
    // The call stands left of && so that the cell joins the group even when its attributes failed.
    // Visibility is exposed only after both steps worked.
    ok = AddCellToCurrentGroup(handler, cell, attributes) && ok;
    ok = ok && ExposeCellVisibility(handler, *cell, attributes);
    // Null here means that a step failed, not that no cell was made: the cell has already been
    // passed to the group.
    return ok ? cell : nullptr;
}

bool AddLightWidget(CSkinUIElementsHandler& handler, GUI::ILightWidget* widget, const Attributes& attributes,
                    const SCellOptions& options, int registerWidget)
{
    if (widget == nullptr)
        return false;
    const CSkinUIElementsHandler::SWidgetEntry current = handler.GetCurrentWidgetEntry();
    GUI::ILightWidget* parent = current.lightWidget;
    // The widget as its element made it tells whether it takes the mouse unless told otherwise.
    const bool mouseByDefault = widget->IsMouseSensitive();
    // Any one of these is enough for a native window: no light widget to join, light mode off, or
    // an element that asks for a system widget.
    if (parent == nullptr || !handler.GetRootState().lightMode || UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kSystemWidget))
    {
        // A native window of its own hosts the light widget.
        auto* adapter = new GUI::CLightWidgetAdapter(widget, registerWidget);
        if (ISkinUI* ui = handler.GetSkinUI())
            ui->AddNativeWidget(adapter);
        // Its native window is made under the enclosing widget or window when the skin opens.
        AddOpenWidgetCommand(handler, *adapter);
        // The result is kept until after AddNativeWidget, so a failed attribute does not keep the
        // widget from getting its cell and stack entry.
        const bool applied = ApplyNativeWidgetRenderAttributes(handler, *adapter, attributes, mouseByDefault);
        return AddNativeWidget(handler, adapter, widget, attributes, options) && applied;
    }
    const bool applied = ApplyLightWidgetRenderAttributes(handler, *widget, attributes, mouseByDefault);
    Layout::CGroupLayoutCell* cell = CreateWidgetLayoutCell(handler, widget, nullptr, attributes, options);
    // The last light widget may sit at another level of the tree. It is passed as the neighbour
    // only if it is a child of the same parent; otherwise null is passed.
    GUI::ILightWidget* after = handler.GetCurrentCreationRecord().lastLightWidget;
    parent->AddChild(widget, 0, IsChildOf(after, parent) ? after : nullptr);
    if (registerWidget == 1)
        if (ISkinUI* ui = handler.GetSkinUI())
            ui->AddLightWidget(widget);
    // The entry is pushed even when the cell failed. Window, native widget and auxiliary carry
    // over from the enclosing entry, as only the light widget changes.
    handler.PushWidgetEntry({current.window, current.widget, widget, current.auxiliary});
    return cell != nullptr && applied;
}

bool AddNativeWidget(CSkinUIElementsHandler& handler, GUI::IWidget* widget, GUI::ILightWidget* layoutHolder,
                     const Attributes& attributes, const SCellOptions& options)
{
    if (widget == nullptr)
        return false;
    Layout::CGroupLayoutCell* cell = CreateWidgetLayoutCell(handler, nullptr, widget, attributes, options);
    const CSkinUIElementsHandler::SWidgetEntry current = handler.GetCurrentWidgetEntry();
    // A native widget starts a new level: the enclosing light widget is replaced by layoutHolder,
    // which may be null, and the auxiliary is dropped.
    handler.PushWidgetEntry({current.window, widget, layoutHolder, nullptr});
    return cell != nullptr;
}

} // namespace Velmo::AppEngine::SkinUI
