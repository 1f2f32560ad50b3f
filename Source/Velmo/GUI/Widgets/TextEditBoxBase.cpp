/*
 * Wraps an edit control with text and selection access, and routes copy, cut and paste through a
 * chosen clipboard. HandleNativeEvent picks out the Ctrl shortcuts and calls Copy, Cut or Paste;
 * the last two change the text through ReplaceSelection. Text, caret and selection live in the
 * control, so without a window the getters return empty or zero and edits do nothing.
 */
#include "Velmo/GUI/Widgets/TextEditBoxBase.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::GUI::Widgets
{

namespace
{
using namespace Win32;

constexpr const char* kTextFormat = "Velmo::Win32::CF_UNICODETEXT";

bool KeyDown(int key)
{
    // The high bit of the key state means pressed, which makes the 16-bit value negative.
    return GetKeyState(key) < 0;
}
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
    // One extra unit for the terminator that GetWindowTextW writes; the resize then cuts to the
    // units copied. For "abc" the buffer holds 4 and the result 3.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(handle)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        std::max(0, GetWindowTextW(handle, reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size())))));
    return text;
}

int CTextEditBoxBase::GetCaret() const
{
    return handle != nullptr ? static_cast<int>(SendMessageW(handle, EM_GETCARETINDEX, 0, 0)) : 0;
}

int CTextEditBoxBase::GetSelectionStart() const
{
    DWORD start = 0;
    // EM_GETSEL fills whichever pointers it is given, so the end is left out with a null.
    if (handle != nullptr)
        SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

int CTextEditBoxBase::GetSelectionEnd() const
{
    DWORD end = 0;
    if (handle != nullptr)
        SendMessageW(handle, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end);
}

void CTextEditBoxBase::SetSelection(int anchorPosition, int caretPosition)
{
    // With five units of text, 2 and 99 select from 2 to 5. A negative value becomes 0, so the
    // control's special meaning of -1 is never triggered.
    const int length = static_cast<int>(GetText().size());
    if (handle != nullptr)
        SendMessageW(handle, EM_SETSEL, static_cast<WPARAM>(std::clamp(anchorPosition, 0, length)),
                     static_cast<LPARAM>(std::clamp(caretPosition, 0, length)));
}

void CTextEditBoxBase::ReplaceSelection(const std::u16string& inserted)
{
    // TRUE lets the control undo the replacement.
    if (handle != nullptr)
        SendMessageW(handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(inserted.c_str()));
}

void CTextEditBoxBase::Copy()
{
    const std::u16string text = GetText();
    const int start = std::min(GetSelectionStart(), static_cast<int>(text.size()));
    const int end = std::min(GetSelectionEnd(), static_cast<int>(text.size()));
    if (start >= end)
        return;
    std::u16string selected = text.substr(size_t(start), size_t(end - start));
    // The clipboard text format is null-terminated, and the terminator counts in the byte size:
    // two selected units are stored as 6 bytes.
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
    // Replacing with an empty string deletes the selection.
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
    // An odd last byte is dropped: 7 bytes give 3 units.
    const size_t units = size_t(data->GetSize()) / 2;
    std::u16string text;
    for (size_t i = 0; i < units; ++i)
    {
        char16_t unit = 0;
        // Copied bytewise because the buffer may not be aligned for char16_t.
        std::memcpy(&unit, bytes + i * 2, sizeof(unit));
        // Text ends at the terminator even when the buffer is longer; without one, the buffer size
        // ends the loop.
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    // The control keeps to one line: it leaves line breaks and other control characters out.
    if (!text.empty())
        ReplaceSelection(text);
}

void CTextEditBoxBase::HandleNativeEvent(INativeEvent& event)
{
    const UINT message = event.GetMessage();
    // Events carrying another window's handle skip the shortcuts.
    const bool own = handle != nullptr && event.GetNativeHandle() == handle;
    // Copy, cut and paste go through the box's clipboard; the control edits everything else.
    if (own && IsWindowEnabled(handle) && message == WM_KEYDOWN && KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT))
    {
        const auto key = static_cast<int>(event.GetWParam());
        // Virtual key codes of letters equal their uppercase characters, so this holds whatever
        // the Caps Lock state.
        if (key == 'C' || key == 'X' || key == 'V')
        {
            if (key == 'C')
                Copy();
            else if (key == 'X')
                Cut();
            else
                Paste();
            event.SetResult(0);
            // This path returns before CWidget::HandleNativeEvent, so the listeners are told here.
            NotifyEventListeners(event, nullptr);
            return;
        }
    }
    CWidget::HandleNativeEvent(event);
}

} // namespace Velmo::GUI::Widgets
