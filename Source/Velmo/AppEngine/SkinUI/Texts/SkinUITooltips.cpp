#include "Velmo/AppEngine/SkinUI/Texts/SkinUITooltips.h"

#include <memory>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/Widgets/Tooltip.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/SharedFont.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using GUI::Widgets::CTooltipBase;

// A tooltip text read from a string, bound when the model is linked.
class CStringTooltipText : public GUI::Widgets::ITooltipText,
                           public virtual Core::TIConnect<DataModel::IConstCaptureString>,
                           public virtual Core::IDisconnect
{
public:
    const char* GetTooltipText() const override { return string != nullptr ? string->GetValue() : nullptr; }
    void Connect(DataModel::IConstCaptureString& object) override { string = &object; }
    void Disconnect() override { string = nullptr; }

private:
    DataModel::IConstCaptureString* string = nullptr;
};

using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
// The text: a string's when "string_id" is given (even empty), else "text".
using UIAttributeTables::Rules::kStringId;
constexpr SAttributeRule kText{"text", ERead::kText};
// A tooltip inside an element that has one adds its text to it unless "shared" is off.
constexpr SAttributeRule kShared{"shared", ERead::kOnUnlessFalse};
constexpr SAttributeRule kShowOnClick{"show_on_click", ERead::kOnWhenTrue};

// The text source of the element: a string's with "string_id" present, else "text".
GUI::Widgets::ITooltipText* MakeText(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    if (!UIAttributeTables::ReadAttribute(attributes, kStringId).present)
        return new GUI::Widgets::CFixedTooltipText(UIAttributeTables::ReadText(attributes, kText));
    auto* text = new CStringTooltipText();
    handler.ConnectByRef<CStringTooltipText, DataModel::IConstCaptureString>(UIAttributeTables::Rules::kStringId, *text,
                                                                             attributes, "");
    return text;
}

// The widget the tooltip is about: the parent light widget, else the native widget.
GUI::IWidgetBase* ToolOf(const CSkinUIElementsHandler::SWidgetEntry& entry)
{
    if (entry.lightWidget != nullptr)
        return entry.lightWidget;
    return entry.widget;
}

} // namespace

bool StartTooltip(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const CSkinUIElementsHandler::SWidgetEntry entry = handler.GetCurrentWidgetEntry();
    GUI::IWidgetBase* tool = ToolOf(entry);
    auto* shared = static_cast<CTooltipBase*>(entry.auxiliary);
    if (shared != nullptr && entry.lightWidget != nullptr && UIAttributeTables::ReadFlag(attributes, kShared))
    {
        // The skin keeps the text source until its disconnect commands have run: the tooltip
        // drops its tools (and the texts it owns) when the model disconnects, before them.
        GUI::Widgets::ITooltipText* text = MakeText(handler, attributes);
        ISkinUI* ui = handler.GetSkinUI();
        if (ui != nullptr)
            ui->AddReleasable(new CoreUtilities::TDestroyAdapter<GUI::Widgets::ITooltipText>(text));
        shared->AddTool(*entry.lightWidget, text, ui == nullptr);
        return true;
    }
    static constexpr UIAttributeTables::SAttributeRule kBalloon{"tip_style", UIAttributeTables::ERead::kEquals, 0, "balloon"};
    auto* tooltip = new CTooltipBase(MakeText(handler, attributes), true, UIAttributeTables::ReadFlag(attributes, kBalloon));
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddReleasable(new CoreUtilities::TDestroyAdapter<CTooltipBase>(tooltip));
    else if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CTooltipBase>(tooltip));
    if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
        model->AddDisconnect(tooltip, 0);
    ApplyTooltipAttributes(handler, *tooltip, attributes);
    // The tool's own text is the tooltip's.
    if (tool != nullptr)
        tooltip->AddTool(*tool, nullptr, false);
    handler.SetCurrentTooltip(tooltip);
    return true;
}

void ApplyTooltipAttributes(CSkinUIElementsHandler& handler, CTooltipBase& tooltip,
                            const Containers::IConstNamedAttributes& attributes)
{
    tooltip.SetShowOnClick(UIAttributeTables::ReadFlag(attributes, kShowOnClick));
    // The system's tooltip font with the size mode of the current font and the element's font
    // attributes.
    CSkinUIElementsHandler::SFontEntry font;
    font.font.reset(Graphics::CSharedFont::GetDefaultFont().Clone());
    font.sizeMode = handler.GetCurrentFont().sizeMode;
    if (font.font != nullptr)
    {
        ApplyFontAttributes(handler, font, attributes);
        tooltip.SetFont(*font.font);
    }
}

void RegisterTooltipStartHandler(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "TOOLTIP", &StartTooltip);
}

} // namespace Velmo::AppEngine::SkinUI
