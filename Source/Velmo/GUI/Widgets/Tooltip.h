#pragma once

// A tooltip control: shows the text of a tool (a widget with its own text source) in a small
// pop-up window below the mouse while the mouse hovers the tool, or when it is pressed on the
// tool for a show-on-click tooltip; leaving the tool or pressing a button hides it. Tools are
// followed through their mouse events and are not owned. GUI thread only; not copyable.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"

namespace Velmo::Graphics
{
class IFont;
}
namespace Velmo::GUI
{
class IWidgetBase;
class IMouseEvent;
} // namespace Velmo::GUI

namespace Velmo::GUI::Widgets
{

// Where a tool's text comes from.
class ITooltipText
{
public:
    // The text now; null or empty shows nothing.
    virtual const char* GetTooltipText() const = 0;
    virtual ~ITooltipText() = default;
};

// A text that stays as given.
class CFixedTooltipText : public ITooltipText
{
public:
    explicit CFixedTooltipText(const char* text) : text(text != nullptr ? text : "") {}
    const char* GetTooltipText() const override { return text.c_str(); }

private:
    std::string text;
};

class CTooltipBase : public virtual Core::IDisconnect
{
public:
    // The text source (owned when `owned`) is the one of tools added without their own.
    CTooltipBase(ITooltipText* text, bool owned, bool balloon);
    CTooltipBase(const CTooltipBase&) = delete;
    CTooltipBase& operator=(const CTooltipBase&) = delete;
    ~CTooltipBase() override;

    // Follows the tool's mouse from now on; `text` null uses the tooltip's own source.
    void AddTool(IWidgetBase& tool, ITooltipText* text, bool owned);
    int GetToolCount() const { return static_cast<int>(tools.size()); }
    bool IsBalloon() const { return balloon; }
    void SetShowOnClick(bool onClick) { showOnClick = onClick; }
    bool IsShowOnClick() const { return showOnClick; }
    void SetFont(const Graphics::IFont& font);
    const Graphics::IFont* GetFont() const { return font.get(); }

    // Shows the tool's text below `screenPoint`; nothing for an unknown tool or an empty text.
    void ShowFor(IWidgetBase& tool, const Core::C2DPoint& screenPoint);
    void Hide();
    bool IsShown() const;
    // The text shown last (empty when hidden).
    const std::string& GetShownText() const { return shownText; }

    // Lets go of every tool and hides.
    void Disconnect() override;

private:
    class CToolEntry;

    std::unique_ptr<ITooltipText> ownText;
    ITooltipText* text;
    bool balloon;
    bool showOnClick = false;
    std::unique_ptr<Graphics::IFont> font;
    std::vector<std::unique_ptr<CToolEntry>> tools;
    Win32::HWND popup = nullptr;
    std::string shownText;
};

} // namespace Velmo::GUI::Widgets
