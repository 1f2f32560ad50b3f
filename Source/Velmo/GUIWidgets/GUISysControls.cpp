/*
 * Binds native Windows buttons, check boxes, drop-down lists and edit boxes to actions, params and
 * strings. User input arrives in HandleNativeEvent, or in OnSelectionChanged for the list, and is
 * written to the model; model events run commands that refresh the window. A control can be bound
 * and configured before its window exists: setters store their value and touch the window only
 * when there is a handle, and CreateAsChild applies what was stored. Destructors remove the
 * listeners before the window goes.
 */
#include "Velmo/GUIWidgets/GUISysControls.h"

#include <memory>
#include <string>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/DataModel/Objects/ActionInfo.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/SharedFont.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{

using namespace Win32;

// Windows sends WM_COMMAND to a control's parent; this offset number marks the copy that is handed
// back to the control itself.
constexpr UINT kReflectedCommand = GUI::kReflectedMessageBase + WM_COMMAND;

// The default sizes of the controls, in pixels at scale 1.
const Core::C2DSize kButtonSize(80, 24);
const Core::C2DSize kCheckBoxSize(100, 18);
const Core::C2DSize kDropDownSize(100, 22);

bool IsClick(GUI::INativeEvent& event)
{
    // BN_CLICKED is zero, so the notification code means nothing unless the message number is
    // checked too.
    return event.GetMessage() == kReflectedCommand && HIWORD(event.GetWParam()) == BN_CLICKED;
}

// One item of the list as the text formatter sees it: the param at another value.
class CItemValue : public virtual TIConstCaptureObject<double, Objects::IConstParamInfo>
{
public:
    CItemValue(Controls::IParamObject& param, double value) : param(param), value(value) {}
    double GetValue() const override { return value; }
    Core::IEventProvider& GetValueChangedEvent() override { return param.GetValueChangedEvent(); }
    Core::IEventProvider& GetCaptureBeginEvent() override { return param.GetCaptureBeginEvent(); }
    Core::IEventProvider& GetCaptureEndEvent() override { return param.GetCaptureEndEvent(); }
    bool IsCapturing() const override { return param.IsCapturing(); }
    const Objects::IConstParamInfo& GetInfo() const override { return param.GetInfo(); }
    Objects::IConstParamInfo& GetInfo() override { return param.GetInfo(); }
    // Formats the stored value, not the param's current one. Refill takes ownership of the
    // returned array.
    char* GetValueAsText() const override { return Objects::CCaptureParam::ValueAsText(param.GetInfo(), value); }

private:
    // Borrowed; in Refill the item lives only for one formatter call.
    Controls::IParamObject& param;
    double value;
};

// The most items a list shows: a param of more positions is not listed item by item.
constexpr int kMaxItems = 1024;

} // namespace

void CNativeControlFont::Set(const Graphics::IFont& newFont, HWND handle)
{
    // The control keeps its own copy, so the caller's font may go away after the call.
    std::unique_ptr<Graphics::IFont> copy(newFont.Clone());
    // The window lets go of the old handle before the old copy deletes it.
    if (handle != nullptr && copy)
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(copy->GetHFONT()), TRUE);
    font = std::move(copy);
}

void CNativeControlFont::SendTo(HWND handle) const
{
    // Serves a font that was set before the window existed; with none stored, the window keeps the
    // one it was created with.
    if (handle != nullptr && font)
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFONT()), TRUE);
}

// Push button.

CGUISysActionButton::CGUISysActionButton()
{
    SetSize(kButtonSize);
    actionControl.GetEnableChangedEvent().AddListener(enableCommand);
}

CGUISysActionButton::~CGUISysActionButton()
{
    actionControl.GetEnableChangedEvent().RemoveListener(enableCommand);
    // Comes after the listener is removed, so an enable change raised by unbinding cannot reach a
    // button that is being destroyed.
    actionControl.SetAction(nullptr);
    const HWND saved = handle;
    if (saved)
    {
        // DestroyWindow sends messages before it returns, so the window is detached from this
        // object first and destroyed through the saved handle.
        DetachWindow();
        DestroyWindow(saved);
    }
}

const Graphics::IFont& CGUISysActionButton::GetFont() const
{
    // A reference has to be returned even when no font was set. The shared default is only
    // reported here, not sent to the window.
    return font.Get() != nullptr ? *font.Get() : Graphics::CSharedFont::GetDefaultFont();
}

void CGUISysActionButton::SetFont(const Graphics::IFont& newFont)
{
    font.Set(newFont, handle);
}

void CGUISysActionButton::Connect(Objects::IConstAction& action)
{
    // An action that does not implement IAction gives null, which leaves the button unbound.
    // Without a window, the caption is left to CreateAsChild.
    actionControl.SetAction(dynamic_cast<Objects::IAction*>(&action));
    if (handle && actionControl.GetAction() != nullptr)
    {
        const char* name = action.GetInfo().GetName();
        System::CUtf16Converter converter;
        SetWindowTextW(handle, converter.ToUtf16(name != nullptr ? name : ""));
    }
    UpdateEnabled();
}

void CGUISysActionButton::Disconnect()
{
    actionControl.SetAction(nullptr);
}

void CGUISysActionButton::UpdateEnabled()
{
    if (handle)
        EnableWindow(handle, actionControl.IsEnabled() ? TRUE : FALSE);
}

void CGUISysActionButton::SetDefault(bool value)
{
    isDefault = value;
    // BM_SETSTYLE changes a live button; without a window the flag alone is kept and becomes a
    // style bit in CreateAsChild.
    if (handle)
        SendMessageW(handle, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void CGUISysActionButton::Click()
{
    // A disabled action gets neither the capture nor the call; otherwise the capture makes one
    // gesture of the click.
    if (!actionControl.IsEnabled())
        return;
    actionControl.BeginCapture();
    actionControl.Execute();
    actionControl.EndCapture();
}

bool CGUISysActionButton::CreateAsChild(GUI::IWidget& parent)
{
    if (!RegisterSystemControlClasses())
        return false;
    Objects::IAction* action = actionControl.GetAction();
    const char* name = action != nullptr ? action->GetInfo().GetName() : nullptr;
    if (!CreateNativeWindow(0, "Button", name != nullptr ? name : "",
                            WS_CHILD | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), &parent))
        return false;
    // A new window starts enabled and without the stored font, so both are brought up to date now.
    font.SendTo(handle);
    UpdateEnabled();
    return true;
}

void CGUISysActionButton::HandleNativeEvent(GUI::INativeEvent& event)
{
    if (IsClick(event))
        Click();
    CWidget::HandleNativeEvent(event);
}

// Check box.

CGUISysParamCheckBox::CGUISysParamCheckBox()
{
    SetSize(kCheckBoxSize);
    // Position and enable changes share one command because one refresh covers both the check mark
    // and the enabled state.
    paramControl.GetPositionChangedEvent()->AddListener(updateCommand);
    paramControl.GetEnableChangedEvent().AddListener(updateCommand);
}

CGUISysParamCheckBox::~CGUISysParamCheckBox()
{
    paramControl.GetPositionChangedEvent()->RemoveListener(updateCommand);
    paramControl.GetEnableChangedEvent().RemoveListener(updateCommand);
    paramControl.SetParam(nullptr);
    const HWND saved = handle;
    if (saved)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
}

void CGUISysParamCheckBox::Update()
{
    if (!handle)
        return;
    // BM_SETCHECK sends no BN_CLICKED, so a refresh from the param does not lead back to a write.
    SendMessageW(handle, BM_SETCHECK, IsChecked() ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(handle, paramControl.IsEnabled() ? TRUE : FALSE);
}

bool CGUISysParamCheckBox::CreateAsChild(GUI::IWidget& parent)
{
    if (!RegisterSystemControlClasses())
        return false;
    const Objects::IConstParamInfo* info = paramControl.GetParamInfo();
    const char* name = info != nullptr ? info->GetName() : nullptr;
    // BS_AUTOCHECKBOX makes the window flip its own mark on a click; BS_PUSHLIKE changes only the
    // look.
    if (!CreateNativeWindow(0, "Button", name != nullptr ? name : "",
                            WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | (buttonStyle ? BS_PUSHLIKE : 0), &parent))
        return false;
    Update();
    return true;
}

void CGUISysParamCheckBox::HandleNativeEvent(GUI::INativeEvent& event)
{
    if (IsClick(event) && handle)
    {
        // The window has already toggled when the click is reported, so its state is the wanted
        // one: checked writes position 1.0, unchecked 0.0.
        const bool checked = SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
        paramControl.BeginCapture();
        paramControl.SetPosition(checked ? 1.0 : 0.0);
        paramControl.EndCapture();
        // A param that refused the change shows its own value again.
        Update();
    }
    CWidget::HandleNativeEvent(event);
}

// Drop-down list.

CGUISysParamDropDownList::CGUISysParamDropDownList()
{
    SetSize(kDropDownSize);
    // A position change has its own command; changes of config, param info or formatter can alter
    // the number or the texts of the items, so they share another.
    paramControl.GetPositionChangedEvent()->AddListener(positionCommand);
    paramControl.GetConfigChangedEvent().AddListener(configCommand);
    paramControl.GetParamInfoChangedEvent().AddListener(configCommand);
    formatter.GetChangedEvent().AddListener(configCommand);
}

CGUISysParamDropDownList::~CGUISysParamDropDownList()
{
    paramControl.GetPositionChangedEvent()->RemoveListener(positionCommand);
    paramControl.GetConfigChangedEvent().RemoveListener(configCommand);
    paramControl.GetParamInfoChangedEvent().RemoveListener(configCommand);
    formatter.GetChangedEvent().RemoveListener(configCommand);
    // Unbinding comes last, when its events can no longer reach this list.
    paramControl.SetParam(nullptr);
}

const Graphics::IFont& CGUISysParamDropDownList::GetFont() const
{
    const Graphics::IFont* font = CDropDownListWidgetBase::GetFont();
    return font != nullptr ? *font : Graphics::CSharedFont::GetDefaultFont();
}

// Rebuilds the list from scratch, with one item for each position of the param, and then restores
// the selection from the param.
void CGUISysParamDropDownList::Refill()
{
    RemoveAllItems();
    // Stays zero during the rebuild and after an early return, so OnSelectionChanged refuses every
    // index in that time.
    itemCount = 0;
    const Objects::IConstParamInfo* info = paramControl.GetParamInfo();
    const double count = behavior.GetPositionsCount();
    // The negated test also turns away NaN, which fails every comparison. A count of 1024 is still
    // listed; 1025 leaves the list empty.
    if (info == nullptr || !(count >= 1.0) || count > kMaxItems)
        return;
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i)
    {
        // Going from index to position to value keeps the items on the param's own mapping.
        const double value = paramControl.PositionToValue(CDropDownBehavior::ItemPosition(i, n));
        char* raw = nullptr;
        // The formatter reads a param object, so the item's value is wrapped as one; with no
        // param, the text comes from the info alone.
        if (Controls::IParamObject* param = paramControl.GetParam())
            formatter.DataToText(CItemValue(*param, value), &raw);
        else
            raw = Objects::CCaptureParam::ValueAsText(*info, value);
        // Frees the text after use. A null text still adds an empty item, so indexes keep matching
        // positions.
        std::unique_ptr<char[]> text(raw);
        AddItem(text ? text.get() : "");
    }
    // Set before UpdateSelection, which selects nothing while the count is below 1.
    itemCount = n;
    UpdateSelection();
}

void CGUISysParamDropDownList::UpdateSelection()
{
    // A value outside the range belongs to no item, so the selection is cleared.
    if (itemCount < 1 || paramControl.IsValueOutOfRange())
    {
        Select(-1);
        return;
    }
    Select(behavior.SelectedItem(itemCount));
}

void CGUISysParamDropDownList::OnSelectionChanged(int index)
{
    if (index < 0 || index >= itemCount)
        return;
    behavior.Choose(index, itemCount);
    // Reads the selection back from the param, so a choice it did not take does not stay on show.
    UpdateSelection();
}

bool CGUISysParamDropDownList::CreateAsChild(GUI::IWidget& parent)
{
    // Filled first, so the items are current when the base creates the window.
    Refill();
    if (!CDropDownListWidgetBase::CreateAsChild(parent))
        return false;
    if (handle)
        EnableWindow(handle, paramControl.IsEnabled() ? TRUE : FALSE);
    return true;
}

// Edit box.

namespace
{
const Core::C2DSize kEditSize(100, 20);

COLORREF ToColorRef(const Core::CColor& color)
{
    // COLORREF keeps red in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return RGB(color.red, color.green, color.blue);
}
} // namespace

CGUISysTextEditBox::CGUISysTextEditBox()
{
    SetSize(kEditSize);
}

CGUISysTextEditBox::~CGUISysTextEditBox()
{
    // The window goes before the brushes because it paints with them.
    DestroyControl();
    DropBrushes();
}

void CGUISysTextEditBox::DestroyControl()
{
    const HWND saved = handle;
    if (saved)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
}

void CGUISysTextEditBox::DropBrushes()
{
    if (backgroundBrush)
        DeleteObject(backgroundBrush);
    if (editBackgroundBrush)
        DeleteObject(editBackgroundBrush);
    // With both handles null, the next colour request creates brushes in the current colours, and
    // a second call deletes nothing.
    backgroundBrush = editBackgroundBrush = nullptr;
}

void CGUISysTextEditBox::SetTextColor(const Core::CColor& color)
{
    textColor = color;
    // The text colour is read at each colour request, so a repaint is enough and the brushes can
    // stay.
    if (handle)
        InvalidateRect(handle, nullptr, TRUE);
}

void CGUISysTextEditBox::SetBackgroundColor(const Core::CColor& color)
{
    backgroundColor = color;
    DropBrushes();
    if (handle)
        InvalidateRect(handle, nullptr, TRUE);
}

void CGUISysTextEditBox::SetEditBackgroundColor(const Core::CColor& color)
{
    editBackgroundColor = color;
    DropBrushes();
    if (handle)
        InvalidateRect(handle, nullptr, TRUE);
}

const Graphics::IFont& CGUISysTextEditBox::GetFont() const
{
    return font.Get() != nullptr ? *font.Get() : Graphics::CSharedFont::GetDefaultFont();
}

void CGUISysTextEditBox::SetFont(const Graphics::IFont& newFont)
{
    font.Set(newFont, handle);
}

void CGUISysTextEditBox::Show()
{
    // The object's own change, written back by this box, leaves the typed text alone.
    if (!handle || committing)
        return;
    const char* text = GetShownText();
    System::CUtf16Converter converter;
    SetWindowTextW(handle, converter.ToUtf16(text != nullptr ? text : ""));
}

// Reads the window's text and passes it to the derived class as UTF-8. With typing true,
// AfterCommit is skipped, so the text is not rewritten while the user is still entering it.
void CGUISysTextEditBox::Commit(bool typing)
{
    if (!handle)
        return;
    const int length = GetWindowTextLengthW(handle);
    // GetWindowTextW also writes a terminating null: for a length of 3 the buffer holds 4 units.
    // The reported length can be larger than the real one, so the string is cut to the count
    // actually copied.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle, text.data(), length + 1)));
    System::CUtf16Converter converter;
    const char* utf8 = converter.ToUtf8(text.c_str());
    if (utf8 == nullptr)
        return;
    const std::string typed(utf8);
    // While this is set, Show leaves the edit alone and EN_CHANGE starts no nested commit.
    committing = true;
    CommitText(typed.c_str(), typing);
    committing = false;
    // The flag is clear again by now, so AfterCommit can use Show to rewrite the text.
    if (!typing)
        AfterCommit();
}

bool CGUISysTextEditBox::CreateAsChild(GUI::IWidget& parent)
{
    if (!RegisterSystemControlClasses())
        return false;
    if (!CreateNativeWindow(0, "Edit", "", WS_CHILD | WS_TABSTOP | (showEdges ? WS_BORDER : 0), &parent))
        return false;
    font.SendTo(handle);
    // The window is created empty, so the text of an object bound earlier is put in now.
    Show();
    return true;
}

void CGUISysTextEditBox::HandleNativeEvent(GUI::INativeEvent& event)
{
    const UINT message = event.GetMessage();
    if (message == GUI::kReflectedMessageBase + WM_CTLCOLOREDIT)
    {
        // Windows paints with the returned brush but does not delete it, so the box creates each
        // brush once and keeps it.
        if (!backgroundBrush)
            backgroundBrush = CreateSolidBrush(ToColorRef(backgroundColor));
        if (!editBackgroundBrush)
            editBackgroundBrush = CreateSolidBrush(ToColorRef(editBackgroundColor));
        // The qualifier is needed: inside this class the plain name finds the member function. The
        // message carries the device context in wParam.
        Win32::SetTextColor(reinterpret_cast<HDC>(event.GetWParam()), ToColorRef(textColor));
        event.SetResult(reinterpret_cast<LRESULT>(focused ? editBackgroundBrush : backgroundBrush));
        return;
    }
    if (message == kReflectedCommand)
    {
        switch (HIWORD(event.GetWParam()))
        {
        case EN_SETFOCUS: focused = true; break;
        case EN_KILLFOCUS:
            focused = false;
            // Leaving the box is a final commit, so AfterCommit runs too.
            Commit(false);
            break;
        case EN_CHANGE:
            // Text set by Show also raises EN_CHANGE, so this can run without any typing;
            // CommitText then finds nothing new.
            if (changeOnType && !committing)
                Commit(true);
            break;
        default: break;
        }
    }
    else if (message == WM_CHAR && event.GetWParam() == static_cast<WPARAM>(VK_RETURN))
    {
        // Return commits like a loss of focus, and the key is not passed on to the edit.
        Commit(false);
        return;
    }
    CTextEditBoxBase::HandleNativeEvent(event);
}

CGUISysStringEditBox::~CGUISysStringEditBox()
{
    Disconnect();
    // Done here and not left to the base destructor, where virtual calls would no longer reach
    // this class.
    DestroyControl();
}

void CGUISysStringEditBox::Connect(IString& newString)
{
    // Removes the old listener first, so connecting the same string twice leaves a single
    // registration.
    Disconnect();
    string = &newString;
    string->GetValueChangedEvent().AddListener(showCommand);
    Show();
}

void CGUISysStringEditBox::Disconnect()
{
    if (string != nullptr)
        string->GetValueChangedEvent().RemoveListener(showCommand);
    string = nullptr;
}

const char* CGUISysStringEditBox::GetShownText() const
{
    return string != nullptr ? string->GetValue() : nullptr;
}

void CGUISysStringEditBox::CommitText(const char* text, bool)
{
    if (string == nullptr)
        return;
    const char* current = string->GetValue();
    // Unchanged text opens no capture. This also ends the round trip when Show sets the window
    // text and EN_CHANGE leads back here.
    if (current != nullptr && std::string(current) == text)
        return;
    SetInCapture(string, text);
}

CGUISysParamTextEditBox::CGUISysParamTextEditBox()
{
    control.GetTextChangedEvent().AddListener(showCommand);
}

CGUISysParamTextEditBox::~CGUISysParamTextEditBox()
{
    // Unhooked before Disconnect, so a text change raised by it cannot call into a box that is
    // being destroyed.
    control.GetTextChangedEvent().RemoveListener(showCommand);
    control.Disconnect();
    DestroyControl();
}

const char* CGUISysParamTextEditBox::GetShownText() const
{
    // With no param the box shows an empty text, whatever the control still holds.
    return control.GetParam() != nullptr ? control.GetText() : nullptr;
}

void CGUISysParamTextEditBox::CommitText(const char* text, bool)
{
    const char* current = control.GetText();
    // With no param, or with the text it already shows, nothing is written.
    if (control.GetParam() == nullptr || (current != nullptr && std::string(current) == text))
        return;
    control.SetText(text);
}

// Runs after a loss of focus or Return, not during typing: a typed 3 may come back as 3.00 if the
// param formats it so.
void CGUISysParamTextEditBox::AfterCommit()
{
    // Shown as the param formats it, also when it did not take the text.
    control.Update();
    Show();
}

} // namespace Velmo::DataModel::GUIWidgets
