#include "Velmo/GUI/Widgets/TextEditBoxBase.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPainting.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::GUI::Widgets
{

namespace
{

using namespace Win32;

constexpr const char* kTextFormat = "Velmo::Win32::CF_UNICODETEXT";
constexpr unsigned kKeyEnd = 0x23;
constexpr unsigned kKeyHome = 0x24;
// Where the control draws its text (its left inset).
constexpr int kTextInset = 2;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

bool KeyDown(int key)
{
    return GetKeyState(key) < 0;
}

// The width of the first `count` units in the control's font.
int PrefixWidth(HDC dc, const std::u16string& text, int count)
{
    if (count <= 0)
        return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), count, &size);
    return static_cast<int>(size.cx);
}

// A device context of the box with its font selected; gives the font back when it goes.
class CBoxDC
{
public:
    explicit CBoxDC(HWND window) : window(window), dc(window != nullptr ? GetDC(window) : nullptr)
    {
        if (dc == nullptr)
            return;
        auto* font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        previous = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    }
    CBoxDC(const CBoxDC&) = delete;
    CBoxDC& operator=(const CBoxDC&) = delete;
    ~CBoxDC()
    {
        if (dc == nullptr)
            return;
        SelectObject(dc, previous);
        ReleaseDC(window, dc);
    }
    HDC Get() const { return dc; }

private:
    HWND window;
    HDC dc;
    HGDIOBJ previous = nullptr;
};

} // namespace

CTextEditBoxBase::CTextEditBoxBase() = default;

void CTextEditBoxBase::SetClipboard(System::IClipboard* newClipboard)
{
    clipboard = newClipboard;
}

std::u16string CTextEditBoxBase::GetText() const
{
    if (handle == nullptr)
        return {};
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(handle)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        std::max(0, GetWindowTextW(handle, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size())))));
    return text;
}

int CTextEditBoxBase::Previous(const std::u16string& text, int position) const
{
    if (position <= 0)
        return 0;
    --position;
    if (position > 0 && IsLowSurrogate(text[size_t(position)]) && IsHighSurrogate(text[size_t(position) - 1]))
        --position;
    return position;
}

int CTextEditBoxBase::Next(const std::u16string& text, int position) const
{
    const int length = static_cast<int>(text.size());
    if (position >= length)
        return length;
    ++position;
    if (position < length && IsLowSurrogate(text[size_t(position)]) && IsHighSurrogate(text[size_t(position) - 1]))
        ++position;
    return position;
}

void CTextEditBoxBase::ReplaceSelection(const std::u16string& inserted)
{
    if (handle == nullptr)
        return;
    std::u16string text = GetText();
    const int length = static_cast<int>(text.size());
    const int start = std::clamp(GetSelectionStart(), 0, length);
    const int end = std::clamp(GetSelectionEnd(), 0, length);
    if (start == end && inserted.empty())
        return;
    text.replace(size_t(start), size_t(end - start), inserted);
    editing = true;
    SetWindowTextW(handle, reinterpret_cast<LPCWSTR>(text.c_str()));
    editing = false;
    anchor = caret = start + static_cast<int>(inserted.size());
    InvalidateRect(handle, nullptr, TRUE);
    if (HWND parent = GetParent(handle))
    {
        const auto id = static_cast<WORD>(GetWindowLongPtrW(handle, GWLP_ID));
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(handle));
    }
}

void CTextEditBoxBase::Copy()
{
    const std::u16string text = GetText();
    const int start = std::min(GetSelectionStart(), static_cast<int>(text.size()));
    const int end = std::min(GetSelectionEnd(), static_cast<int>(text.size()));
    if (start >= end)
        return;
    std::u16string selected = text.substr(size_t(start), size_t(end - start));
    selected.push_back(u'\0');
    System::IClipboard* target = clipboard != nullptr ? clipboard : System::CClipboard::GetInstance();
    if (target != nullptr && target->Clear())
        target->SetData(selected.data(), static_cast<int>(selected.size() * sizeof(char16_t)), kTextFormat);
}

void CTextEditBoxBase::Cut()
{
    if (GetSelectionStart() == GetSelectionEnd())
        return;
    Copy();
    ReplaceSelection({});
}

void CTextEditBoxBase::Paste()
{
    System::IClipboard* source = clipboard != nullptr ? clipboard : System::CClipboard::GetInstance();
    if (source == nullptr)
        return;
    const std::unique_ptr<Core::IConstBuffer> data(source->GetData(kTextFormat));
    if (data == nullptr || data->GetData() == nullptr || data->GetSize() < 2)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data->GetData());
    const size_t units = size_t(data->GetSize()) / 2;
    std::u16string text;
    for (size_t i = 0; i < units; ++i)
    {
        char16_t unit = 0;
        std::memcpy(&unit, bytes + i * 2, sizeof(unit));
        if (unit == 0)
            break;
        // One line: line breaks and other control characters are left out.
        if (unit >= 0x20)
            text.push_back(unit);
    }
    if (!text.empty())
        ReplaceSelection(text);
}

int CTextEditBoxBase::HitTest(int x) const
{
    const std::u16string text = GetText();
    const int length = static_cast<int>(text.size());
    CBoxDC dc(handle);
    if (dc.Get() == nullptr)
        return length;
    // The first position whose prefix reaches x (prefix widths grow with the position), then
    // the nearer of it and the character boundary before it.
    auto edge = [&](int position) { return kTextInset + PrefixWidth(dc.Get(), text, position); };
    int low = 0, high = length;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (edge(middle) < x)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0)
        return 0;
    const int after = Next(text, Previous(text, low)) == low ? low : Next(text, low);
    const int before = Previous(text, after);
    return x - edge(before) <= edge(after) - x ? before : after;
}

bool CTextEditBoxBase::OnKeyDown(unsigned key)
{
    const bool shift = KeyDown(VK_SHIFT);
    const bool control = KeyDown(VK_CONTROL);
    const std::u16string text = GetText();
    const int length = static_cast<int>(text.size());
    caret = std::min(caret, length);
    anchor = std::min(anchor, length);
    switch (key)
    {
    case VK_LEFT:
        caret = !shift && caret != anchor ? GetSelectionStart() : Previous(text, caret);
        break;
    case VK_RIGHT:
        caret = !shift && caret != anchor ? GetSelectionEnd() : Next(text, caret);
        break;
    case kKeyHome: caret = 0; break;
    case kKeyEnd: caret = length; break;
    case VK_DELETE:
        if (caret == anchor)
            anchor = Next(text, caret);
        ReplaceSelection({});
        return true;
    default:
        if (!control)
            return false;
        if (key == 'A')
        {
            anchor = 0;
            caret = length;
        }
        else if (key == 'C')
            Copy();
        else if (key == 'X')
            Cut();
        else if (key == 'V')
            Paste();
        else
            return false;
        InvalidateRect(handle, nullptr, TRUE);
        return true;
    }
    if (!shift)
        anchor = caret;
    InvalidateRect(handle, nullptr, TRUE);
    return true;
}

void CTextEditBoxBase::OnChar(char16_t unit)
{
    if (unit == 0x08)
    {
        if (caret == anchor)
        {
            const std::u16string text = GetText();
            caret = std::min(caret, static_cast<int>(text.size()));
            anchor = Previous(text, caret);
        }
        ReplaceSelection({});
    }
    else if (unit >= 0x20 && unit != 0x7F)
        ReplaceSelection(std::u16string(1, unit));
    // Other control characters (Ctrl+letter) were handled as keys.
}

void CTextEditBoxBase::DrawSelection() const
{
    if (handle == nullptr || GetFocus() != handle)
        return;
    const std::u16string text = GetText();
    CBoxDC dc(handle);
    if (dc.Get() == nullptr)
        return;
    RECT client{};
    Win32::GetClientRect(handle, &client);
    const int top = client.top + 2;
    const int height = std::max(0, static_cast<int>(client.bottom - client.top) - 4);
    const int length = static_cast<int>(text.size());
    const int start = kTextInset + PrefixWidth(dc.Get(), text, std::min(GetSelectionStart(), length));
    const int end = kTextInset + PrefixWidth(dc.Get(), text, std::min(GetSelectionEnd(), length));
    if (end > start)
        PatBlt(dc.Get(), start, top, end - start, height, DSTINVERT);
    else
        PatBlt(dc.Get(), start, top, 1, height, DSTINVERT);
}

void CTextEditBoxBase::HandleNativeEvent(INativeEvent& event)
{
    const UINT message = event.GetMessage();
    const bool own = handle != nullptr && event.GetNativeHandle() == handle;
    if (own && IsWindowEnabled(handle))
    {
        switch (message)
        {
        // Edited here instead of by the control; the widget's key listeners still hear them.
        case WM_CHAR:
            OnChar(static_cast<char16_t>(event.GetWParam()));
            event.SetResult(0);
            NotifyEventListeners(event, nullptr);
            return;
        case WM_KEYDOWN:
            if (OnKeyDown(static_cast<unsigned>(event.GetWParam())))
            {
                event.SetResult(0);
                NotifyEventListeners(event, nullptr);
                return;
            }
            break;
        case WM_LBUTTONDOWN:
        {
            caret = HitTest(static_cast<short>(LOWORD(static_cast<uintptr_t>(event.GetLParam()))));
            if (!KeyDown(VK_SHIFT))
                anchor = caret;
            InvalidateRect(handle, nullptr, TRUE);
            break;
        }
        case WM_MOUSEMOVE:
            if ((event.GetWParam() & MK_LBUTTON) != 0 && GetFocus() == handle)
            {
                const int position = HitTest(static_cast<short>(LOWORD(static_cast<uintptr_t>(event.GetLParam()))));
                if (position != caret)
                {
                    caret = position;
                    InvalidateRect(handle, nullptr, TRUE);
                }
            }
            break;
        default: break;
        }
    }
    CWidget::HandleNativeEvent(event);
    if (!own)
        return;
    if (message == WM_PAINT)
        DrawSelection();
    else if (message == WM_SETTEXT && !editing)
    {
        // A text set from outside: the caret goes to its end.
        anchor = caret = GetWindowTextLengthW(handle);
    }
    else if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        InvalidateRect(handle, nullptr, TRUE);
}

} // namespace Velmo::GUI::Widgets
