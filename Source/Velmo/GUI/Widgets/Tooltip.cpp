/*
 * Shows one pop-up window per tooltip object and moves it between the tools that use it. Each
 * added tool gets an entry that listens to the tool's hover, inside and button events and turns
 * them into calls of ShowFor or Hide on the shared owner. ShowFor picks the text, creates the
 * window on first use, then sizes and places it near the pointer. The window is either a system
 * static control or a balloon class painted here, partly through a draw surface and partly through
 * GDI. Disconnect must run while the tools are still alive, because each entry unsubscribes from
 * its tool there.
 */
#include "Velmo/GUI/Widgets/Tooltip.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/WindowPainting.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI::Widgets
{

using namespace Win32;

namespace
{

constexpr char16_t kBalloonClassName[] = u"VelmoBalloonTip";
// The stem above the body points at the pointer; the body's corners are rounded.
constexpr int kStemHeight = 8;
constexpr int kStemLeft = 8;
constexpr int kStemWidth = 10;
constexpr double kCornerRadius = 5.0;

// The balloon's outline in client coordinates of a window of `width` x `height`.
void BalloonPath(Graphics::IDrawPath& path, double width, double height)
{
    // The half-pixel offsets centre the one-pixel outline on pixel rows and columns, so it stays
    // sharp. For a 100 x 40 window the body runs from (0.5, 8.5) to (99.5, 39.5), and the stem
    // rises from (8.5, 8.5) to (8.5, 0.5) and slopes down to (18.5, 8.5).
    const double left = 0.5, top = kStemHeight + 0.5, right = width - 0.5, bottom = height - 0.5;
    const double r = kCornerRadius;
    path.Clear();
    path.MoveTo(left + r, top);
    path.LineTo(kStemLeft + 0.5, top);
    path.LineTo(kStemLeft + 0.5, 0.5);
    path.LineTo(kStemLeft + kStemWidth + 0.5, top);
    path.LineTo(right - r, top);
    path.Arc(right - r, top + r, r, -90, 0);
    path.LineTo(right, bottom - r);
    path.Arc(right - r, bottom - r, r, 0, 90);
    path.LineTo(left + r, bottom);
    path.Arc(left + r, bottom - r, r, 90, 180);
    path.LineTo(left, top + r);
    path.Arc(left + r, top + r, r, 180, 270);
    path.Close();
}

// The balloon: a rounded, outlined body in the tip colour with a stem, the text inside; the
// rest of the window stays transparent.
void PaintBalloon(HWND window, HDC dc)
{
    RECT client{};
    GetClientRect(window, &client);
    const double width = client.right - client.left, height = client.bottom - client.top;
    if (std::unique_ptr<Graphics::IDrawSurface> surface{Graphics::CreateDrawSurfaceForDC(dc)})
    {
        // The saved state confines the clearing blend mode to this one Paint; without the restore,
        // the fill and the stroke below would be drawn with it too.
        surface->SaveState();
        surface->GetSettings().SetBlendMode(0); // clear
        surface->Paint();
        surface->RestoreState();
        BalloonPath(surface->GetPath(), width, height);
        surface->GetSource().SetRGB(1.0, 1.0, 225.0 / 255.0);
        surface->FillPath();
        surface->GetSource().SetRGB(0.4, 0.4, 0.4);
        surface->GetSettings().SetLineWidth(1.0);
        surface->StrokePath();
        // The surface and GDI draw on the same device context, so the surface's output has to be
        // finished before the text goes on top.
        surface->Flush();
    }
    auto* font = reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA));
    HGDIOBJ previous = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // The extra character is room for the terminating null that GetWindowTextW writes. Its result
    // leaves the null out, so the resize trims the string to the text itself, or to nothing for an
    // empty title.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(window, text.data(), static_cast<int>(text.size())))));
    RECT area{client.left + 4, client.top + kStemHeight, client.right - 4, client.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font belongs to the tooltip, so it must not stay selected in the device context after
    // painting.
    SelectObject(dc, previous);
}

// Window procedure of the balloon. It stores the font handle in the window's user data without
// owning it, so the font has to outlive its use here.
LRESULT BalloonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETFONT:
        SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        if (lParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased already; PaintBalloon covers the whole client area
        // itself, and a separate erase would flicker.
        return 1;
    case WM_NCHITTEST:
        // Lets mouse input fall through to the window beneath, so the balloon does not take the
        // pointer away from the tool.
        return HTTRANSPARENT;
    case WM_PAINT:
    {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc)
            PaintBalloon(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterBalloonClass()
{
    // Runs once per process, and its result is kept, failure included. A class that exists already
    // counts as success.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &BalloonProc;
        windowClass.lpszClassName = kBalloonClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

// One tool and the listeners on its mouse.
class CTooltipBase::CToolEntry
{
public:
    // The commands keep this entry's address, which is why the owner stores entries behind
    // unique_ptr: growing the vector must not move them.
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
        // A null tool marks an entry that has let go, which makes a second call harmless.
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
        // The entry's own source wins over the tooltip's shared one; with neither, the result is
        // null and ShowFor hides the window.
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
        // Reacts only once the mouse is outside; the event that reports it entering is ignored,
        // since showing is left to hover or click.
        if (tool != nullptr && !tool->IsMouseInside())
            owner.Hide();
    }
    void OnButton(const IMouseEvent&)
    {
        // In click mode a button event toggles the tip: it shows when hidden and hides when
        // visible. In hover mode it hides it.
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
    // Clearing the tools unsubscribes their listeners, so no event can reach ShowFor and recreate
    // the window. The font and the text source stay, and tools added later work with a new window.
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
    // The window is given the new font before the old one is destroyed by the assignment below, so
    // it never holds a handle to a deleted font.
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
    // If a tool was added twice, the first entry supplies the text.
    auto entry = std::find_if(tools.begin(), tools.end(), [&tool](const auto& e) { return e->GetTool() == &tool; });
    const char* value = entry != tools.end() ? (*entry)->GetText() : nullptr;
    if (value == nullptr || value[0] == '\0')
    {
        Hide();
        return;
    }
    if (popup == nullptr)
    {
        // The window is created hidden, one pixel in size, on first use; a failure here leaves
        // popup null, so the next call tries again.
        if (balloon ? !RegisterBalloonClass() : !RegisterSystemControlClasses())
            return;
        popup = balloon ? CreateWindowExW(WS_EX_TOOLWINDOW, kBalloonClassName, u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                          nullptr, nullptr, nullptr)
                        : CreateWindowExW(WS_EX_TOOLWINDOW, kStaticClassName, u"", WS_POPUP | WS_BORDER, 0, 0, 1, 1,
                                          nullptr, nullptr, nullptr, nullptr);
        if (popup == nullptr)
            return;
        // A font set before the window existed could not be sent to it then, so it is sent now.
        if (font)
            SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFONT()), TRUE);
    }
    shownText = value;
    System::CUtf16Converter converter;
    SetWindowTextW(popup, converter.ToUtf16(value));
    const auto extents = Graphics::CTextDrawer::MeasureText(value, font.get(), nullptr, 1.0);
    // A balloon adds its stem above and room for its rounded corners.
    const int extraWidth = balloon ? 12 : 8, extraHeight = balloon ? 10 + kStemHeight : 6;
    // Rounds up so that the text is not cut. Text of 50.2 x 13 gives 63 x 31 for a balloon (51 +
    // 12, 13 + 18) and 59 x 19 for a plain tip.
    const int width = std::clamp(static_cast<int>(std::ceil(extents.width)) + extraWidth, 8, 2000);
    const int height = std::clamp(static_cast<int>(std::ceil(extents.height)) + extraHeight, 8, 2000);
    // Below the pointer, out of its way; a balloon's stem points up at it.
    const int left = balloon ? static_cast<int>(screenPoint.x) - kStemLeft : static_cast<int>(screenPoint.x);
    // With the pointer at (100, 200) a balloon is placed at (92, 216), which puts its stem tip, 8
    // pixels in, right below the pointer. A plain tip goes to (100, 220).
    const int top = static_cast<int>(screenPoint.y) + (balloon ? 16 : 20);
    // Neither this call nor ShowWindow activates the tip, so keyboard focus stays where the user
    // is working.
    SetWindowPos(popup, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(popup, nullptr, TRUE);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
}

void CTooltipBase::Hide()
{
    shownText.clear();
    if (popup != nullptr)
        ShowWindow(popup, SW_HIDE);
}

} // namespace Velmo::GUI::Widgets
