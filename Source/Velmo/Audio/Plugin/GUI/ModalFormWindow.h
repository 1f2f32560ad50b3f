#pragma once

// A small modal window of labelled fields (edit boxes and check boxes) with OK and Cancel,
// the base of the plug-in's settings dialogs. Enter or OK confirms, Escape, Cancel or the
// close box dismiss. Whoever plays the user (a test's modal answerer, or the unattended policy
// of a host without one, which dismisses) is asked whenever the loop runs out of messages.
// GUI thread only; destroying the form closes its window.

#include <functional>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"

namespace Velmo::Audio::Plugin
{

class CModalFormWindow
{
public:
    // Command identifiers of the two buttons (those Enter and Escape send).
    static constexpr int OkId = 1;
    static constexpr int CancelId = 2;

    CModalFormWindow(std::string title, int width, int height);
    ~CModalFormWindow();
    CModalFormWindow(const CModalFormWindow&) = delete;
    CModalFormWindow& operator=(const CModalFormWindow&) = delete;

    // Makes the hidden window, owned by `owner` (may be null), with its OK and Cancel buttons.
    bool Create(Win32::HWND owner);
    void AddLabel(int x, int y, int width, const char* text);
    void AddEdit(int id, int x, int y, int width, const std::string& text);
    void AddCheckBox(int id, int x, int y, int width, const char* text, bool checked);
    std::string GetText(int id) const;
    // The chosen item of a list, -1 for none.
    int GetSelection(int id) const;
    bool IsChecked(int id) const;
    // Called when the user confirms: a text names what is wrong, and the form shows it in an
    // error box and stays open; "" lets the form close.
    void SetValidator(std::function<std::string()> check) { validator = std::move(check); }
    // Shows the window and runs its loop with the owner disabled; true when confirmed (and the
    // validator, if any, agreed).
    bool RunModal();
    Win32::HWND GetHandle() const { return handle; }
    const std::string& GetTitle() const { return title; }

private:
    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    void End(bool confirm);

    std::string title;
    int width;
    int height;
    Win32::HWND handle = nullptr;
    Win32::HWND owner = nullptr;
    bool running = false;
    bool confirmed = false;
    std::function<std::string()> validator;
};

// A number typed into a field, read in the C locale (blanks around it allowed): false when
// the text is not a finite number within [min, max].
bool ReadFieldNumber(const std::string& text, double min, double max, double& value);

// A number typed into a field: `fallback` when the text is not a finite number within
// [min, max] (the refusal is logged with the field's name).
double ParseFieldNumber(const std::string& text, double min, double max, double fallback, const char* field);

} // namespace Velmo::Audio::Plugin
