#pragma once

#include "Platform/Win32/Dialogs.h"
#include "Velmo/GUI/MessageBoxParams.h"

#include <memory>
#include <string>

namespace Velmo::Win32
{
enum class FormPlay;
struct ModalAnswer;
} // namespace Velmo::Win32

// The dialog behind ShowCustomMessageBox: its items, the template built from them in local
// memory, the dialog procedure with its timers, and the box's own modal loop. One object per
// shown box, used on the calling GUI thread only; not copyable.
namespace Velmo::GUI::Dialogs
{
// One item of a dialog template: a button (atom 0x80) or a static (atom 0x82), placed in
// dialog units.
class CXDialogItem
{
public:
    CXDialogItem(Win32::DWORD style, int x, int y, int cx, int cy, int id, Win32::WORD classAtom, const char* text);
    CXDialogItem(const CXDialogItem&) = delete;
    CXDialogItem& operator=(const CXDialogItem&) = delete;

    Win32::DWORD style;
    Win32::DWORD exStyle = 0;
    int x, y, cx, cy;
    int id;
    Win32::WORD classAtom;
    std::string text;
};

class CXDialogTemplate
{
public:
    static constexpr int kMaxItems = 20;

    CXDialogTemplate(Win32::HWND owner, const char* text, const char* caption, Win32::UINT flags,
                     const MessageBoxParams& params);
    ~CXDialogTemplate();
    CXDialogTemplate(const CXDialogTemplate&) = delete;
    CXDialogTemplate& operator=(const CXDialogTemplate&) = delete;

    // Builds the template, runs the dialog until a button, the time-out or WM_QUIT ends it,
    // and answers the result; 0 when the dialog could not be made.
    int Display();

private:
    static Win32::INT_PTR DialogProc(Win32::HWND dialog, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    static Win32::LRESULT IconProc(Win32::HWND control, Win32::UINT message, Win32::WPARAM wParam,
                                   Win32::LPARAM lParam);

    void LoadCaptions(const MessageBoxParams& params);
    void AddButtons(const MessageBoxParams& params);
    void AddButton(int id, const std::string& caption);
    void BuildItems();
    bool AddItem(Win32::DWORD style, int x, int y, int cx, int cy, int id, Win32::WORD atom, const char* text);
    Win32::HLOCAL BuildTemplateMemory() const;

    Win32::INT_PTR OnMessage(Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM lParam);
    void OnInitDialog();
    void OnCountdownTick();
    void OnDisabledTick();
    void OnCommand(Win32::WPARAM wParam);
    // Carries an answer of whoever plays the user out with the box's keys.
    Win32::FormPlay PlayAnswer(const Win32::ModalAnswer& answer, int round);
    void StopCountdown();
    void SetButtonsEnabled(bool enabled);
    void EraseBackground(Win32::HDC dc);
    bool IsCopyKey(const Win32::MSG& msg) const;
    void CopyToClipboard() const;
    Win32::HWND DefaultButton() const;

    Win32::HWND m_owner;
    Win32::HWND m_dialog = nullptr;
    Win32::UINT m_flags;
    std::unique_ptr<CXDialogItem> m_items[kMaxItems];
    int m_itemCount = 0;
    MessageBoxReportCallback m_reportCallback;
    int32_t m_reportData;
    // Bits 1, 2, 4: which check box is shown; 8: a Cancel button exists; 0x10: the OK-only set.
    unsigned m_state = 0;
    int m_buttonCount = 0;
    int m_buttonIds[kMaxItems] = {};
    std::string m_buttonCaptions[kMaxItems];
    int m_defaultIndex = 0;
    int m_defaultId = 0;
    int m_countdown;
    int m_timeout;
    int m_disabledTime;
    int m_x;
    int m_y;
    Win32::UINT m_options;
    int m_result = -1;
    bool m_done = false;
    // The last command a button gave, so that an answer's keys are seen to have pressed it.
    int m_lastCommand = 0;
    bool m_countdownRunning = false;
    std::string m_message;
    std::string m_caption;
    Win32::HICON m_icon = nullptr;
    Win32::HFONT m_font = nullptr;
    Win32::COLORREF m_textColour;
    Win32::COLORREF m_backgroundColour;
    bool m_hasTextColour;
    bool m_hasBackgroundColour;
    Win32::HBRUSH m_backgroundBrush = nullptr;
    bool m_ownsBrush = false;
    Win32::DLGTEMPLATE m_header{};
    // The default button's caption while the countdown shows on it.
    std::string m_savedDefaultCaption;
    std::string m_captions[kBoxCaptionCount];
};
} // namespace Velmo::GUI::Dialogs
