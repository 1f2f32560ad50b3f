/*
 * Builds a modal form out of standard Win32 controls and runs it until the user confirms valid
 * input or dismisses it. A caller makes the window with Create, adds fields, may set a validator,
 * calls RunModal and then reads the fields by identifier. WindowProc finds the object through the
 * window's user data and calls End, which records the answer in confirmed and stops the loop by
 * clearing running. The window is only hidden after a run, so the field values can still be read
 * until the destructor destroys it. The two free functions parse numbers from fields.
 */
#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"

#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/GUI/WindowFunctions.h"

#include <cmath>
#include <cstdlib>
#include <utf8.h>

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr char16_t FormClassName[] = u"VelmoPluginForm";
constexpr int RowHeight = 22;

// Converts UTF-8 to the UTF-16 that the window calls take; null gives an empty string.
std::u16string Wide(const char* text)
{
    std::u16string wide;
    if (text != nullptr)
    {
        const std::string narrow(text);
        try
        {
            utf8::utf8to16(narrow.begin(), narrow.end(), std::back_inserter(wide));
        }
        catch (const utf8::exception&)
        {
            wide.clear(); // a label that is not UTF-8 is left empty
        }
    }
    return wide;
}

} // namespace

CModalFormWindow::CModalFormWindow(std::string title, int width, int height)
    : title(std::move(title)), width(width), height(height)
{
}

CModalFormWindow::~CModalFormWindow()
{
    if (handle != nullptr)
    {
        // Clearing the pointer first keeps the messages of DestroyWindow away from the
        // half-destroyed object.
        Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, 0);
        Win32::DestroyWindow(handle);
    }
}

bool CModalFormWindow::Create(Win32::HWND ownerWindow)
{
    static bool classRegistered = false;
    // The flag is shared by all forms and set only if registration succeeds, so a failure is tried
    // again by the next Create.
    if (!classRegistered)
    {
        Win32::RegisterSystemControlClasses();
        Win32::WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &CModalFormWindow::WindowProc;
        windowClass.lpszClassName = reinterpret_cast<Win32::LPCWSTR>(FormClassName);
        windowClass.hbrBackground = Win32::GetSysColorBrush(Win32::COLOR_BTNFACE);
        classRegistered = Win32::RegisterClassExW(&windowClass) != 0;
    }
    // The caller may pass a child window; its top-level ancestor becomes the owner, since a child
    // window cannot own a popup.
    owner = ownerWindow != nullptr ? Win32::GetAncestor(ownerWindow, Win32::GA_ROOT) : nullptr;
    const std::u16string caption = Wide(title.c_str());
    handle = Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(FormClassName),
                                    reinterpret_cast<Win32::LPCWSTR>(caption.c_str()),
                                    Win32::WS_POPUP | Win32::WS_CAPTION | Win32::WS_SYSMENU, 100, 100, width, height,
                                    owner, nullptr, nullptr, nullptr);
    if (handle == nullptr)
        return false;
    Win32::SetWindowLongPtrW(handle, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    // For a child window the menu argument carries the control identifier, which WM_COMMAND and
    // GetDlgItem use later. In a 380 by 160 form OK starts at 190 and Cancel at 280, both 90 down.
    const auto button = [&](int id, int x, const char16_t* text, Win32::DWORD style) {
        Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(Win32::kButtonClassName),
                               reinterpret_cast<Win32::LPCWSTR>(text), Win32::WS_CHILD | Win32::WS_VISIBLE | style, x,
                               height - 70, 80, 26, handle,
                               reinterpret_cast<Win32::HMENU>(static_cast<Win32::UINT_PTR>(id)), nullptr, nullptr);
    };
    button(OkId, width - 190, u"OK", Win32::BS_DEFPUSHBUTTON);
    button(CancelId, width - 100, u"Cancel", Win32::BS_PUSHBUTTON);
    return true;
}

void CModalFormWindow::AddLabel(int x, int y, int labelWidth, const char* text)
{
    const std::u16string wide = Wide(text);
    Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(Win32::kStaticClassName),
                           reinterpret_cast<Win32::LPCWSTR>(wide.c_str()), Win32::WS_CHILD | Win32::WS_VISIBLE, x, y,
                           labelWidth, RowHeight, handle, nullptr, nullptr, nullptr);
}

void CModalFormWindow::AddEdit(int id, int x, int y, int editWidth, const std::string& text)
{
    const std::u16string wide = Wide(text.c_str());
    Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(Win32::kEditClassName),
                           reinterpret_cast<Win32::LPCWSTR>(wide.c_str()), Win32::WS_CHILD | Win32::WS_VISIBLE, x, y,
                           editWidth, RowHeight, handle,
                           reinterpret_cast<Win32::HMENU>(static_cast<Win32::UINT_PTR>(id)), nullptr, nullptr);
}

void CModalFormWindow::AddCheckBox(int id, int x, int y, int boxWidth, const char* text, bool checked)
{
    const std::u16string wide = Wide(text);
    Win32::HWND box = Win32::CreateWindowExW(
        0, reinterpret_cast<Win32::LPCWSTR>(Win32::kButtonClassName), reinterpret_cast<Win32::LPCWSTR>(wide.c_str()),
        Win32::WS_CHILD | Win32::WS_VISIBLE | Win32::BS_AUTOCHECKBOX, x, y, boxWidth, RowHeight, handle,
        reinterpret_cast<Win32::HMENU>(static_cast<Win32::UINT_PTR>(id)), nullptr, nullptr);
    if (box != nullptr)
        Win32::SendMessageW(box, Win32::BM_SETCHECK, checked ? Win32::BST_CHECKED : Win32::BST_UNCHECKED, 0);
}

int CModalFormWindow::GetSelection(int id) const
{
    Win32::HWND control = handle != nullptr ? Win32::GetDlgItem(handle, id) : nullptr;
    if (control == nullptr)
        return -1;
    // CB_ERR means that no item is selected; it is folded into the same -1 as a missing control.
    const auto chosen = Win32::SendMessageW(control, Win32::CB_GETCURSEL, 0, 0);
    return chosen == Win32::CB_ERR ? -1 : static_cast<int>(chosen);
}

std::string CModalFormWindow::GetText(int id) const
{
    Win32::HWND control = handle != nullptr ? Win32::GetDlgItem(handle, id) : nullptr;
    if (control == nullptr)
        return {};
    const int length = Win32::GetWindowTextLengthW(control);
    // One unit more than the length holds the terminating null that GetWindowTextW writes;
    // resizing to the count it returns drops it again, and a failed call gives an empty text.
    std::u16string wide(static_cast<size_t>(length) + 1, u'\0');
    const int read = Win32::GetWindowTextW(control, reinterpret_cast<Win32::WCHAR*>(wide.data()), length + 1);
    wide.resize(static_cast<size_t>(read > 0 ? read : 0));
    std::string narrow;
    try
    {
        utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(narrow));
    }
    catch (const utf8::exception&)
    {
        narrow.clear();
    }
    return narrow;
}

bool CModalFormWindow::IsChecked(int id) const
{
    Win32::HWND control = handle != nullptr ? Win32::GetDlgItem(handle, id) : nullptr;
    return control != nullptr && Win32::SendMessageW(control, Win32::BM_GETCHECK, 0, 0) == Win32::BST_CHECKED;
}

// Leaves the window and its fields alone, because the validator still has to read them; RunModal
// sees the cleared flag and goes on.
void CModalFormWindow::End(bool confirm)
{
    confirmed = confirm;
    running = false;
}

bool CModalFormWindow::RunModal()
{
    if (handle == nullptr || running)
        return false;
    // Over the window it belongs to, as the plug-in's other dialogs open; placed while hidden,
    // so that a window manager takes it in there.
    if (owner != nullptr)
        GUI::CenterWindowOnOwner(handle);
    // The owner rule of the modal run, held across the runs a refused form takes, so that the
    // owner is not activated between them.
    Win32::CModalOwner ownerRule(handle, owner);
    Win32::ShowWindow(handle, Win32::SW_SHOW);
    Win32::SetActiveWindow(handle);
    for (;;)
    {
        // Both flags are set anew for each pass; otherwise the confirmation of a refused attempt
        // would survive a loop that ends without an answer.
        running = true;
        confirmed = false;
        // Whoever plays the user answers through its keys (Escape cancels, OK confirms); a
        // refused or unattended answer dismisses it unconfirmed.
        Win32::RunModalWindow(handle, title, [this] { return running; });
        running = false;
        // The validator runs only on confirmation, so Cancel closes a form with bad fields too:
        // the problem stays empty and the loop ends with confirmed false.
        const std::string problem = confirmed && validator ? validator() : std::string();
        if (problem.empty())
            break;
        // The fields stay as typed, for the user to mend.
        GUI::Dialogs::ShowErrorMessageBox(handle, problem.c_str(), title.c_str());
    }
    // The owner is released before the form is hidden; Windows cannot hand activation to a window
    // that is still disabled.
    ownerRule.Release();
    Win32::ShowWindow(handle, Win32::SW_HIDE);
    return confirmed;
}

Win32::LRESULT CModalFormWindow::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                            Win32::LPARAM lParam)
{
    auto* form = reinterpret_cast<CModalFormWindow*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (form != nullptr)
        switch (message)
        {
        case Win32::WM_COMMAND:
            // The low word holds the sender's identifier. Edits and check boxes report here too,
            // but with other identifiers, and are ignored.
            if (static_cast<int>(wParam & 0xFFFF) == OkId)
                form->End(true);
            else if (static_cast<int>(wParam & 0xFFFF) == CancelId)
                form->End(false);
            return 0;
        case Win32::WM_KEYDOWN:
            if (wParam == Win32::VK_RETURN)
                form->End(true);
            else if (wParam == Win32::VK_ESCAPE)
                form->End(false);
            return 0;
        case Win32::WM_CLOSE:
            form->End(false);
            return 0;
        default:
            break;
        }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool ReadFieldNumber(const std::string& text, double min, double max, double& value)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    // With the C locale strtod_l takes the dot as decimal sign whatever locale the host has set.
    const double read = strtod_l(begin, &end, CoreUtilities::GetCLocale());
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    // Refuses a text that does not start with a number (end has not moved), leftovers as in "12x",
    // and the "inf" or "nan" that strtod accepts. " 12 " passes, because blanks are skipped on
    // both sides; value is left untouched on refusal.
    if (end == begin || end == nullptr || *end != '\0' || !std::isfinite(read) || read < min || read > max)
        return false;
    value = read;
    return true;
}

double ParseFieldNumber(const std::string& text, double min, double max, double fallback, const char* field)
{
    double value = fallback;
    // An out-of-range number is replaced by the fallback, not clamped: 200 in a range of 0 to 127
    // with a fallback of 64 gives 64.
    if (!ReadFieldNumber(text, min, max, value))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "%s: \"%s\" is not a number from %g to %g; %g is kept", field, text.c_str(), min,
                                     max, fallback);
        return fallback;
    }
    return value;
}

} // namespace Velmo::Audio::Plugin
