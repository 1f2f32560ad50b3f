/*
 * Mirrors items, selection and font between this object and a native combo box. Setters update the
 * kept copy and, when a window exists, send the same change to it; CreateAsChild replays the kept
 * copies into a new window. Reflected notifications bring the user's choice back into the kept
 * selection before the handler hears of it.
 */
#include "Velmo/GUI/Widgets/DropDownListWidgetBase.h"

#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/System/Utf16Converter.h"

#include "Platform/Win32/ComboBox.h"

namespace Velmo::GUI::Widgets
{
using namespace Win32;

namespace
{
constexpr UINT kReflectedCommand = kReflectedMessageBase + WM_COMMAND;

LPARAM TextParam(const std::u16string& text)
{
    // The pointer is good only while the string lives unchanged, which suffices because
    // SendMessageW returns after the control has taken its own copy.
    return reinterpret_cast<LPARAM>(text.c_str());
}
} // namespace

CDropDownListWidgetBase::CDropDownListWidgetBase() = default;

CDropDownListWidgetBase::~CDropDownListWidgetBase()
{
    // Saved first because the window is detached from this object before it is destroyed, and the
    // handle is still needed for DestroyWindow.
    const HWND saved = handle;
    if (saved)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
}

int CDropDownListWidgetBase::AddItem(const char* text)
{
    if (!text)
        return -1;
    System::CUtf16Converter converter;
    items.emplace_back(converter.ToUtf16(text));
    if (handle)
        SendMessageW(handle, CB_ADDSTRING, 0, TextParam(items.back()));
    // The new item is last in the list. The combo box has no sort style, so its indices match
    // those of the kept items.
    return static_cast<int>(items.size()) - 1;
}

void CDropDownListWidgetBase::RemoveAllItems()
{
    items.clear();
    selection = -1;
    if (handle)
        SendMessageW(handle, CB_RESETCONTENT, 0, 0);
}

int CDropDownListWidgetBase::GetItemCount() const
{
    return static_cast<int>(items.size());
}

int CDropDownListWidgetBase::GetSelection() const
{
    if (!handle)
        return selection;
    const LRESULT current = SendMessageW(handle, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers CB_ERR, a negative value, when nothing is selected.
    return current >= 0 ? static_cast<int>(current) : -1;
}

void CDropDownListWidgetBase::Select(int index)
{
    // With three items, 2 is kept, while 3 and -5 both become -1.
    selection = index >= 0 && index < GetItemCount() ? index : -1;
    // The control clears its selection on -1; going through intptr_t keeps the sign at pointer
    // width. CB_SETCURSEL sends no CBN_SELCHANGE, so the handler isn't called.
    if (handle)
        SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(selection)), 0);
}

void CDropDownListWidgetBase::SetFont(const Graphics::IFont& newFont)
{
    std::unique_ptr<Graphics::IFont> copy(newFont.Clone());
    // The window lets go of the old handle before the old copy deletes it.
    if (handle)
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(copy ? copy->GetHFONT() : nullptr),
                     TRUE);
    font = std::move(copy);
}

bool CDropDownListWidgetBase::CreateAsChild(IWidget& parent)
{
    if (!EnsureComboBoxClass())
        return false;
    if (!CreateNativeWindow(0, "ComboBox", "", WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, &parent))
        return false;
    FillWindow();
    return true;
}

void CDropDownListWidgetBase::FillWindow()
{
    SendMessageW(handle, CB_RESETCONTENT, 0, 0);
    for (const std::u16string& text : items)
        SendMessageW(handle, CB_ADDSTRING, 0, TextParam(text));
    // Must follow the items, since an index can be selected only once the item exists.
    if (selection >= 0)
        SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    if (font)
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFONT()), TRUE);
}

void CDropDownListWidgetBase::HandleNativeEvent(INativeEvent& event)
{
    const UINT message = event.GetMessage();
    // Last chance to read the selection from the control; GetSelection then answers from the kept
    // value, and a later window starts with it.
    if (message == WM_DESTROY && handle)
        selection = GetSelection();
    else if (message == kReflectedCommand && handle)
    {
        const WORD code = HIWORD(event.GetWParam());
        // Refreshed before the handler runs, so the index passed on is the new one and not the
        // previous choice.
        if (code == CBN_SELCHANGE)
            selection = GetSelection();
        if (IDropDownListEventsHandler* handler = GetEventsHandler())
        {
            switch (code)
            {
            case CBN_SELENDOK: handler->OnSelectionEndOk(); break;
            case CBN_SELCHANGE: handler->OnSelectionChanged(selection); break;
            case CBN_SELENDCANCEL: handler->OnSelectionEndCancel(); break;
            default: break;
            }
        }
    }
    CWidget::HandleNativeEvent(event);
}

} // namespace Velmo::GUI::Widgets
