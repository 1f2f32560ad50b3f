#include "Velmo/GUI/Widgets/Tooltip.h"

#include <algorithm>
#include <cmath>

#include "Platform/Win32/Controls.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI::Widgets
{

using namespace Win32;

// One tool and the listeners on its mouse.
class CTooltipBase::CToolEntry
{
public:
    CToolEntry(CTooltipBase& owner, IWidgetBase& tool, ITooltipText* text, bool owned)
        : owner(owner), tool(&tool), text(text), ownText(owned ? text : nullptr)
    {
        tool.GetMouseHoverEvent().AddListener(hoverCommand);
        tool.GetMouseInsideEvent().AddListener(insideCommand);
        tool.GetMouseButtonEvent().AddListener(buttonCommand);
    }
    ~CToolEntry() { Release(); }
    void Release()
    {
        if (tool == nullptr)
            return;
        tool->GetMouseHoverEvent().RemoveListener(hoverCommand);
        tool->GetMouseInsideEvent().RemoveListener(insideCommand);
        tool->GetMouseButtonEvent().RemoveListener(buttonCommand);
        tool = nullptr;
    }
    IWidgetBase* GetTool() const { return tool; }
    const char* GetText() const
    {
        const ITooltipText* source = text != nullptr ? text : owner.text;
        return source != nullptr ? source->GetTooltipText() : nullptr;
    }

private:
    void OnHover(const Core::C2DPoint&)
    {
        if (!owner.showOnClick && tool != nullptr)
            owner.ShowFor(*tool, GetCursorPosition());
    }
    void OnInside()
    {
        if (tool != nullptr && !tool->IsMouseInside())
            owner.Hide();
    }
    void OnButton(const IMouseEvent&)
    {
        if (owner.showOnClick && tool != nullptr && !owner.IsShown())
            owner.ShowFor(*tool, GetCursorPosition());
        else
            owner.Hide();
    }

    CTooltipBase& owner;
    IWidgetBase* tool;
    ITooltipText* text;
    std::unique_ptr<ITooltipText> ownText;
    Core::TArgCommand<CToolEntry, const Core::C2DPoint&> hoverCommand{this, &CToolEntry::OnHover};
    Core::TCommand<CToolEntry> insideCommand{this, &CToolEntry::OnInside};
    Core::TArgCommand<CToolEntry, const IMouseEvent&> buttonCommand{this, &CToolEntry::OnButton};
};

CTooltipBase::CTooltipBase(ITooltipText* source, bool owned, bool isBalloon)
    : ownText(owned ? source : nullptr), text(source), balloon(isBalloon)
{
}

CTooltipBase::~CTooltipBase()
{
    Disconnect();
}

void CTooltipBase::Disconnect()
{
    Hide();
    tools.clear();
    if (popup != nullptr)
        DestroyWindow(popup);
    popup = nullptr;
}

void CTooltipBase::AddTool(IWidgetBase& tool, ITooltipText* toolText, bool owned)
{
    tools.push_back(std::make_unique<CToolEntry>(*this, tool, toolText, owned));
}

void CTooltipBase::SetFont(const Graphics::IFont& newFont)
{
    std::unique_ptr<Graphics::IFont> copy(newFont.Clone());
    if (popup != nullptr && copy)
        SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(copy->GetHFONT()), TRUE);
    font = std::move(copy);
}

bool CTooltipBase::IsShown() const
{
    return popup != nullptr && IsWindowVisible(popup);
}

void CTooltipBase::ShowFor(IWidgetBase& tool, const Core::C2DPoint& screenPoint)
{
    auto entry = std::find_if(tools.begin(), tools.end(), [&tool](const auto& e) { return e->GetTool() == &tool; });
    const char* value = entry != tools.end() ? (*entry)->GetText() : nullptr;
    if (value == nullptr || value[0] == '\0')
    {
        Hide();
        return;
    }
    if (popup == nullptr)
    {
        if (!RegisterSystemControlClasses())
            return;
        popup = CreateWindowExW(WS_EX_TOOLWINDOW, kStaticClassName, u"", WS_POPUP | WS_BORDER, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
        if (popup == nullptr)
            return;
        if (font)
            SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFONT()), TRUE);
    }
    shownText = value;
    System::CUtf16Converter converter;
    SetWindowTextW(popup, converter.ToUtf16(value));
    const auto extents = Graphics::CTextDrawer::MeasureText(value, font.get(), nullptr, 1.0);
    const int width = std::clamp(static_cast<int>(std::ceil(extents.width)) + 8, 8, 2000);
    const int height = std::clamp(static_cast<int>(std::ceil(extents.height)) + 6, 8, 2000);
    // Below the pointer, out of its way.
    SetWindowPos(popup, nullptr, screenPoint.x, screenPoint.y + 20, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
}

void CTooltipBase::Hide()
{
    shownText.clear();
    if (popup != nullptr)
        ShowWindow(popup, SW_HIDE);
}

} // namespace Velmo::GUI::Widgets
