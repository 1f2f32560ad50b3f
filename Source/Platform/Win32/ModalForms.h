#pragma once

#include "Platform/Win32/Win32.h"

#include <functional>
#include <string>

// What the on-screen forms of the common dialogs share: their look (text fields, buttons,
// labels, painted with the layer's GDI in the default GUI font) and their modal loop. GUI
// thread only.
namespace Velmo::Win32::Detail
{
struct FormMetrics
{
    int textHeight = 13;
    // A list row, a field's or a button's height.
    int rowHeight = 19;
};
FormMetrics GetFormMetrics();
HFONT GetFormFont();
int MeasureFormText(const std::u16string& text);

constexpr COLORREF kFormFace = 0xF0F0F0;
constexpr COLORREF kFormFocus = 0xD77800; // RGB(0, 120, 215)

void FillFormRect(HDC hdc, const RECT& rect, COLORREF colour);
// A one-pixel frame inside `rect`, `width` pixels thick.
void FrameFormRect(HDC hdc, const RECT& rect, COLORREF colour, int width = 1);
void PaintFormText(HDC hdc, int x, int y, const std::u16string& text, COLORREF colour);
// A text field: white, its text (the end kept in view) and, when focused, a caret at the end.
void PaintFormField(HDC hdc, const RECT& rect, const std::u16string& text, bool focused);
void PaintFormButton(HDC hdc, const RECT& rect, const std::u16string& text, bool focused, bool isDefault);

// The character a WM_KEYDOWN types (with the modifiers as the thread's key messages left them),
// as the WM_CHAR TranslateMessage would post; handled at once instead, so that characters keep
// their order with those the display sends as they are.
bool TypedCharacter(const MSG& key, MSG& typed);

// Runs a form's window `form` modally (RunModal, with the owner rule for `owner`, null: the
// form's own owner): every key of the thread goes to `onKey` (translated into WM_CHAR too)
// whichever window it was meant for, and mouse input for other windows is dropped. Once the
// owner is held, a hidden form is shown, made active and given the keyboard, and then
// `focus` (when given) puts the keyboard in the form's part that starts with it. `idle` (when
// given) is the run's idle step (AnswerOnForm): its false ends the form. Ends when `running`
// turns false, when the form's window goes away, or at WM_QUIT (posted again): false then.
bool RunFormLoop(HWND form, HWND owner, const std::function<bool()>& running,
                 const std::function<void(const MSG&)>& onKey, const std::function<void()>& focus = nullptr,
                 const std::function<bool()>& idle = nullptr);

// A captioned form window of class `className` (registered by the caller) with a client area
// of the given size, centred over `owner`'s top-level window (its owner, so shown transient
// for it), or over the screen; hidden until RunFormLoop shows it. Null when it cannot be made.
HWND CreateFormWindow(LPCWSTR className, const std::u16string& title, HWND owner, int width, int height);

std::u16string WidenForm(const std::string& text);
std::string NarrowForm(const std::u16string& text);
} // namespace Velmo::Win32::Detail
