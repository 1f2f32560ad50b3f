#include "Velmo/GUI/CustomMessageBox.h"

#include "Platform/Win32/MessageBox.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/GUI/XDialogTemplate.h"
#include "Velmo/System/Utf16Converter.h"

#include <string>
#include <vector>

namespace Velmo::GUI::Dialogs
{
namespace
{
// Restores the thread's DPI awareness when the box ends, however it ends.
class CUnawareThreadScope
{
public:
    CUnawareThreadScope() : m_previous(SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT_UNAWARE)) {}
    ~CUnawareThreadScope()
    {
        if (m_previous)
            SetThreadDpiAwareness(m_previous);
    }
    CUnawareThreadScope(const CUnawareThreadScope&) = delete;
    CUnawareThreadScope& operator=(const CUnawareThreadScope&) = delete;

private:
    Win32::DPI_AWARENESS_CONTEXT m_previous;
};

std::string ResourceOrText(const char* text)
{
    const auto value = reinterpret_cast<uintptr_t>(text);
    if (value == 0)
        return {};
    if (value < 0x10000)
    {
        char buffer[1024] = {};
        const int length = Win32::LoadStringA(nullptr, static_cast<Win32::UINT>(value), buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
    }
    return text;
}

int ShowStandardBox(Win32::HWND owner, const char* text, const char* caption, Win32::UINT flags)
{
    System::CUtf16Converter textConverter;
    System::CUtf16Converter captionConverter;
    const std::string narrowText = ResourceOrText(text);
    const std::string narrowCaption = ResourceOrText(caption);
    const char16_t* wideText = textConverter.ToUtf16(narrowText.c_str());
    const char16_t* wideCaption = captionConverter.ToUtf16(narrowCaption.c_str());
    return Win32::MessageBoxW(owner, wideText ? wideText : u"", wideCaption ? wideCaption : u"", flags);
}
} // namespace

int ShowCustomMessageBox(Win32::HWND owner, const char* text, const char* caption, Win32::UINT flags,
                         const MessageBoxParams* params)
{
    CUnawareThreadScope unaware;
    // Without owner, the last active popup of the active window, when that window is this
    // thread's: the layer's active window is process-wide, and a window of another thread
    // can neither own the box nor be disabled by it.
    if (!owner)
    {
        Win32::HWND active = Win32::GetActiveWindow();
        if (active && Win32::GetWindowThreadProcessId(active, nullptr) == Win32::GetCurrentThreadId())
            owner = Win32::GetLastActivePopup(active);
    }
    if ((flags & 0x1000) && (flags & 0xF0) == 0x10)
        return ShowStandardBox(owner, text, caption, flags);

    MessageBoxParams record = params ? *params : MessageBoxParams{};
    // The modern look: the message on a band of its own colour.
    record.options |= 2;
    CXDialogTemplate box(owner, text, caption, flags, record);
    return box.Display();
}
} // namespace Velmo::GUI::Dialogs
