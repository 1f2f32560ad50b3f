/*
 * Shows a message box as a dialog built in memory and returns the chosen button's identifier, with
 * extra bits for a ticked check box or a countdown. The constructor resolves texts, captions,
 * icon, colours and the button row. Display lays them out in pixels, converts to dialog units,
 * writes the template, creates the dialog and runs a modal loop. DialogProc finds the object
 * through the window's user data; commands and timers then set m_result and m_done, and m_done
 * ends the loop. The template block lives only during Display, while font, brush and icon stay
 * until the destructor.
 */
#include "Velmo/GUI/XDialogTemplate.h"

#include "Platform/Clipboard/ClipboardStore.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalMessages.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/System/Utf16Converter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Velmo::GUI::Dialogs
{
using namespace Win32;

namespace
{
// One built-in caption: its text and the string resource that may replace it.
struct CaptionEntry
{
    UINT resourceId;
    const char* text;
};

// The order must match CaptionIndex and the caller's params.captions, since all three are matched
// by position: entry 12 is "Re&port" and kReport is 12. A new caption needs its place in each of
// them.
constexpr CaptionEntry kCaptionTable[kBoxCaptionCount] = {
    {9005, "&Abort"},     {9002, "Cancel"},     {9009, "&Continue"},   {9010, "Don't ask me again"},
    {9011, "Don't tell me again"}, {9012, "Don't show again"}, {9006, "&Help"}, {9003, "&Ignore"},
    {9017, "I&gnore All"}, {9008, "&No"},       {9014, "N&o to All"},  {9001, "OK"},
    {9016, "Re&port"},    {9004, "&Retry"},     {9018, "&Skip"},       {9019, "S&kip All"},
    {9015, "&Try Again"}, {9007, "&Yes"},       {9013, "Y&es to All"},
};

enum CaptionIndex
{
    kAbort = 0, kCancel = 1, kContinue = 2, kDontAsk = 3, kDontTell = 4, kDontShow = 5, kHelp = 6,
    kIgnore = 7, kIgnoreAll = 8, kNo = 9, kNoToAll = 10, kOk = 11, kReport = 12, kRetry = 13, kSkip = 14,
    kSkipAll = 15, kTryAgain = 16, kYes = 17, kYesToAll = 18,
};

constexpr size_t kMaxCaptionLength = 99;
constexpr size_t kMaxTextLength = 65535;
// Counts UTF-16 units after conversion, whereas captions and texts are first cut by UTF-8 bytes.
constexpr size_t kMaxTitleUnits = 1023;
constexpr int kIconSize = 32;
constexpr UINT_PTR kCountdownTimer = 1;
constexpr UINT_PTR kDisabledTimer = 2;
constexpr UINT_PTR kTimeoutTimer = 3;
// Lies in the high word of a WM_COMMAND wParam, so LOWORD still yields the button identifier while
// OnCommand can tell that the countdown pressed the button and not the user.
constexpr WPARAM kCountdownCommandBit = 0x80000000u;
constexpr char kDashes[] = "---------------------------";
constexpr unsigned kClipboardTextFormat = 1; // CF_TEXT

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // One byte more than the limit holds the terminator. Cutting "aé" (three bytes) to two bytes
    // gives "a", because the second character no longer fits whole.
    std::vector<char> buffer(bytes + 1, '\0');
    CoreUtilities::CopyWholeCharacters(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// A text argument: UTF-8, or a string-resource identifier when the pointer is below 0x10000.
std::string TextArgument(const char* text, HINSTANCE module, size_t maxBytes)
{
    // The pointer value is examined before any dereference, because an identifier made with
    // MAKEINTRESOURCE is no valid address. Null gives an empty text, and so does an identifier
    // whose string cannot be loaded.
    const auto value = reinterpret_cast<uintptr_t>(text);
    if (value == 0)
        return {};
    if (value < 0x10000)
    {
        std::vector<char> buffer(maxBytes + 1, '\0');
        const int length = LoadStringA(module, static_cast<UINT>(value), buffer.data(), static_cast<int>(buffer.size()));
        return std::string(buffer.data(), static_cast<size_t>(std::max(length, 0)));
    }
    return CutUtf8(text, maxBytes);
}

// Reads at most the field's size, so a field filled to its last byte without a terminator is still
// bounded.
std::string FieldText(const char (&field)[kBoxTextSize])
{
    return std::string(field, strnlen(field, kBoxTextSize));
}

// Drops the mnemonic marks of a caption as the button shows it: "N&o to All" gives "No to All",
// "&&" gives a single "&", and a lone "&" at the end disappears.
std::string WithoutPrefixes(const std::string& caption)
{
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        plain.push_back(caption[i]);
    }
    return plain;
}

std::string WindowTextUtf8(HWND window)
{
    CText text;
    GetWindowTextUtf8(window, text);
    return text.GetCString();
}

// Tests the window class only, so push buttons and the check box both pass while the icon and
// message statics do not.
bool IsButtonControl(HWND control)
{
    WCHAR name[16] = {};
    GetClassNameW(control, name, 16);
    return std::u16string(name) == kButtonClassName;
}

// Grays or enables the dialog's close command.
void SetCloseCommandEnabled(HWND dialog, bool enabled)
{
    EnableMenuItem(GetSystemMenu(dialog, FALSE), static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The text width of a caption in the message font.
int CaptionWidth(HDC dc, const std::string& caption)
{
    // DT_CALCRECT only measures and draws nothing. Prefix handling stays on, so the "&" of a
    // mnemonic adds no width, just as on the button itself.
    RECT rect{0, 0, 10000, 0};
    DrawTextA(dc, caption.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    return rect.right - rect.left;
}
} // namespace

// Position and size are in dialog units, already converted by BuildItems. A null text is stored as
// an empty one.
CXDialogItem::CXDialogItem(DWORD style, int x, int y, int cx, int cy, int id, WORD classAtom, const char* text)
    : style(style), x(x), y(y), cx(cx), cy(cy), id(id), classAtom(classAtom), text(text ? text : "")
{
}

// Times are in seconds and are normalised here. A negative value becomes 0, which turns the
// feature off, and a countdown or disabled time of 1000 or more becomes 10: -5 gives 0, 30 stays
// 30 and 5000 gives 10. The timeout has only the lower bound. A colour of -1 means none was given;
// any other keeps its low 24 bits.
CXDialogTemplate::CXDialogTemplate(HWND owner, const char* text, const char* caption, UINT flags,
                                   const MessageBoxParams& params)
    : m_owner(owner),
      m_flags(flags),
      m_reportCallback(params.reportCallback),
      m_reportData(params.reportData),
      m_countdown(params.countdown >= 1000 ? 10 : std::max(params.countdown, 0)),
      m_timeout(std::max(params.timeout, 0)),
      m_disabledTime(params.disabledTime >= 1000 ? 10 : std::max(params.disabledTime, 0)),
      m_x(params.x),
      m_y(params.y),
      m_options(params.options),
      m_textColour(static_cast<COLORREF>(params.textColour) & 0xFFFFFF),
      m_backgroundColour(static_cast<COLORREF>(params.backgroundColour) & 0xFFFFFF),
      m_hasTextColour(params.textColour != -1),
      m_hasBackgroundColour(params.backgroundColour != -1)
{
    m_message = TextArgument(text, params.stringsModule, kMaxTextLength);
    // Only a null caption becomes "Error"; an empty string stays an empty title. The captions must
    // be loaded before AddButtons runs at the end, because it copies them into the button row.
    m_caption = caption ? TextArgument(caption, params.stringsModule, kMaxTextLength) : std::string("Error");
    LoadCaptions(params);

    // The caller's own icon wins over the icon bits of the flags, and its identifier wins over its
    // name. Among the standard icons, any value other than 0x10, 0x20 and 0x40, such as 0x30,
    // gives the exclamation mark.
    const UINT icon = flags & 0xF0;
    if (params.iconId != 0 || params.iconName[0] != 0)
        m_icon = LoadIconA(params.iconModule, params.iconId != 0 ? MAKEINTRESOURCEA(params.iconId) : params.iconName);
    else if (icon != 0)
        m_icon = LoadIconA(nullptr, MAKEINTRESOURCEA(icon == 0x10   ? IDI_HAND
                                                     : icon == 0x20 ? IDI_QUESTION
                                                     : icon == 0x40 ? IDI_ASTERISK
                                                                    : IDI_EXCLAMATION));

    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    // When the metrics cannot be read the font stays unset, and BuildItems measures with the stock
    // GUI font instead.
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        m_font = CreateFontIndirectA(&metrics.lfMessageFont);

    if (m_hasBackgroundColour)
    {
        // Only a brush created here may be deleted. The system colour brush of the other branch
        // belongs to Windows, and m_ownsBrush records the difference for the destructor.
        m_backgroundBrush = CreateSolidBrush(m_backgroundColour);
        m_ownsBrush = true;
    }
    else if (m_options & 2)
        m_backgroundBrush = GetSysColorBrush(COLOR_WINDOW);

    // Bits 1, 2 and 4 of m_state choose the check box caption and later mark a ticked box in the
    // result. At most one is set; with several flags the first in this order wins.
    if (flags & kBoxDontAskAgain)
        m_state |= 1;
    else if (flags & kBoxDontTellAgain)
        m_state |= 2;
    else if (flags & kBoxDontShowAgain)
        m_state |= 4;
    AddButtons(params);
}

CXDialogTemplate::~CXDialogTemplate()
{
    if (m_icon)
        DestroyIcon(m_icon);
    if (m_font)
        DeleteObject(m_font);
    if (m_backgroundBrush && m_ownsBrush)
        DeleteObject(m_backgroundBrush);
}

// Fills the captions in layers: the built-in text first, then either the caller's captions or the
// string resources, and the report caption last. Giving captions switches the resource lookup off
// altogether, so an empty entry there falls back to the built-in text and not to a resource.
void CXDialogTemplate::LoadCaptions(const MessageBoxParams& params)
{
    for (int i = 0; i < kBoxCaptionCount; ++i)
        m_captions[i] = kCaptionTable[i].text;
    if (params.captionsGiven)
    {
        for (int i = 0; i < kBoxCaptionCount; ++i)
            if (params.captions[i][0] != 0)
                m_captions[i] = CutUtf8(FieldText(params.captions[i]), kMaxCaptionLength);
    }
    else if (!(m_flags & kBoxNoResourceCaptions))
    {
        for (int i = 0; i < kBoxCaptionCount; ++i)
        {
            char buffer[kMaxCaptionLength + 1] = {};
            if (LoadStringA(params.stringsModule, kCaptionTable[i].resourceId, buffer, sizeof buffer) > 0)
                m_captions[i] = buffer;
        }
    }
    std::string report;
    if (params.reportCaptionId != 0)
    {
        char buffer[kMaxCaptionLength + 1] = {};
        if (LoadStringA(params.stringsModule, static_cast<UINT>(params.reportCaptionId), buffer, sizeof buffer) > 0)
            report = buffer;
    }
    // The resource named by the caller comes before the caller's text. If both are empty, the
    // caption chosen by the layers above stays.
    if (report.empty())
        report = FieldText(params.reportCaption);
    if (!report.empty())
        m_captions[kReport] = CutUtf8(report, kMaxCaptionLength);
}

// Buttons beyond kMaxItems are dropped silently, which keeps the fixed arrays here and in
// BuildItems within bounds.
void CXDialogTemplate::AddButton(int id, const std::string& caption)
{
    if (m_buttonCount >= kMaxItems)
        return;
    m_buttonIds[m_buttonCount] = id;
    m_buttonCaptions[m_buttonCount] = caption;
    ++m_buttonCount;
}

// Builds the button row from left to right, from custom captions if there are any and otherwise
// from the type in the low four flag bits. Help and Report follow either kind of row, so the
// default index counts them too.
void CXDialogTemplate::AddButtons(const MessageBoxParams& params)
{
    std::string custom;
    if (params.customButtonsId != 0)
    {
        char buffer[kBoxTextSize] = {};
        if (LoadStringA(params.stringsModule, static_cast<UINT>(params.customButtonsId), buffer, sizeof buffer) > 0)
            custom = buffer;
    }
    if (custom.empty())
        custom = FieldText(params.customButtons);

    if (!custom.empty())
    {
        size_t start = 0;
        // Takes one caption per line and at most four. "Save\nDiscard" gives kBoxFirstCustomId and
        // the identifier after it. The test admits start equal to the size, where substr is still
        // valid, so a line break at the end adds a button with an empty caption.
        for (int index = 0; index < 4 && start <= custom.size(); ++index)
        {
            size_t end = custom.find('\n', start);
            if (end == std::string::npos)
                end = custom.size();
            AddButton(kBoxFirstCustomId + index, CutUtf8(custom.substr(start, end - start), kMaxCaptionLength));
            start = end + 1;
        }
    }
    else
    {
        const bool yesToAll = (m_flags & kBoxYesToAll) != 0;
        const bool noToAll = (m_flags & kBoxNoToAll) != 0;
        auto yesNo = [&] {
            AddButton(IDYES, m_captions[kYes]);
            if (yesToAll)
                AddButton(kBoxYesToAllId, m_captions[kYesToAll]);
            AddButton(IDNO, m_captions[kNo]);
            if (noToAll)
                AddButton(kBoxNoToAllId, m_captions[kNoToAll]);
        };
        switch (m_flags & 0xF)
        {
        case 1: AddButton(IDOK, m_captions[kOk]); AddButton(IDCANCEL, m_captions[kCancel]); break;
        case 2:
            AddButton(IDABORT, m_captions[kAbort]);
            AddButton(IDRETRY, m_captions[kRetry]);
            AddButton(IDIGNORE, m_captions[kIgnore]);
            break;
        case 3: yesNo(); AddButton(IDCANCEL, m_captions[kCancel]); break;
        case 4: yesNo(); break;
        case 5: AddButton(IDRETRY, m_captions[kRetry]); AddButton(IDCANCEL, m_captions[kCancel]); break;
        case 6:
            AddButton(IDCANCEL, m_captions[kCancel]);
            AddButton(IDTRYAGAIN, m_captions[kTryAgain]);
            AddButton(IDCONTINUE, m_captions[kContinue]);
            break;
        case 7: AddButton(IDCONTINUE, m_captions[kContinue]); AddButton(IDABORT, m_captions[kAbort]); break;
        case 8:
            AddButton(14, m_captions[kSkip]);
            AddButton(15, m_captions[kSkipAll]);
            AddButton(IDCANCEL, m_captions[kCancel]);
            break;
        case 9:
            AddButton(IDIGNORE, m_captions[kIgnore]);
            AddButton(16, m_captions[kIgnoreAll]);
            AddButton(IDCANCEL, m_captions[kCancel]);
            break;
        default: AddButton(IDOK, m_captions[kOk]); break;
        }
        // Bit 0x10 marks the plain OK box, which has no Cancel button; OnCommand then answers
        // Escape or the close button with IDOK.
        if ((m_flags & 0xF) == 0)
            m_state |= 0x10;
    }
    if (m_flags & kBoxHelpButton)
        AddButton(kBoxHelpId, m_captions[kHelp]);
    if (m_reportCallback)
        AddButton(kBoxReportId, m_captions[kReport]);
    // Bit 8 records that a Cancel button exists. Without it, and without bit 0x10, a dismissed box
    // answers -1.
    for (int i = 0; i < m_buttonCount; ++i)
        if (m_buttonIds[i] == IDCANCEL)
            m_state |= 8;

    // The default button comes from bits 8 to 11 as an index from zero: 0x100 means the second
    // button. An index beyond the row or above 5 falls back to the first, so 0x200 with two
    // buttons selects button 0.
    const int index = static_cast<int>((m_flags & 0xF00) >> 8);
    m_defaultIndex = index < m_buttonCount && index <= 5 ? index : 0;
    m_defaultId = m_buttonCount > 0 ? m_buttonIds[m_defaultIndex] : IDOK;
}

// Appends to the list whose order becomes both the creation order and the tab order of the
// controls. When the list is full, nothing is added and the result is false.
bool CXDialogTemplate::AddItem(DWORD style, int x, int y, int cx, int cy, int id, WORD atom, const char* text)
{
    if (m_itemCount >= kMaxItems)
        return false;
    m_items[m_itemCount++] = std::make_unique<CXDialogItem>(style, x, y, cx, cy, id, atom, text);
    return true;
}

// Works in pixels throughout and converts to dialog units only when items and header are stored.
// The base units are those of the system font, which Windows also uses for a template without
// DS_SETFONT such as this one. With base units of 8 by 16, 32 pixels across become 16 units and
// come back as 32.
void CXDialogTemplate::BuildItems()
{
    const LONG units = GetDialogBaseUnits();
    const int bx = LOWORD(static_cast<uintptr_t>(units));
    const int by = HIWORD(static_cast<uintptr_t>(units));
    const bool wide = (m_options & 2) != 0;
    const bool hasIcon = (m_flags & 0xF0) != 0 || m_icon != nullptr;

    HDC dc = GetDC(nullptr);
    // Measuring must use the font that the controls receive in OnInitDialog, otherwise captions
    // and message would not fit their rectangles.
    HGDIOBJ previousFont = SelectObject(dc, m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(DEFAULT_GUI_FONT));

    // Buttons.
    int widths[kMaxItems] = {};
    int rowWidth = 0;
    for (int i = 0; i < m_buttonCount; ++i)
    {
        // A button is at least 38 units wide, or its caption plus 20 pixels if that is more. With
        // a horizontal base unit of 8 the minimum is 76 pixels, 88 in the wide layout, and a
        // countdown adds 26 for the " = 10" that OnCountdownTick appends.
        widths[i] = std::max(MulDiv(38, bx, 4) + (wide ? MulDiv(6, bx, 4) : 0), CaptionWidth(dc, m_buttonCaptions[i]) + 20);
        if (m_countdown > 0)
            widths[i] += MulDiv(13, bx, 4);
        rowWidth += widths[i] + (i > 0 ? 6 : 0);
    }
    const int buttonHeight = MulDiv(12, by, 8) + (wide ? MulDiv(1, by, 8) : 0);
    const int checkHeight = MulDiv(10, by, 8);

    // Message.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // The widest line before wrapping. On a 1920 pixel screen it is 1040, or 1030 in the wide
    // layout, or 640 with option 4; an icon takes away another 48. The floor of 40 below keeps the
    // width positive on a tiny screen.
    int limit = (m_options & 4) ? screenWidth / 3 : screenWidth / 2 + 80 - (wide ? 10 : 0);
    if (hasIcon)
        limit -= kIconSize + 16;
    RECT measured{0, 0, std::max(limit, 40), 0};
    // Given the width, DT_CALCRECT with word breaking extends the rectangle downwards. DT_NOPREFIX
    // matches the SS_NOPREFIX style of the message control, so an "&" in the text is measured and
    // shown as it is.
    DrawTextA(dc, m_message.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    const int textWidth = measured.right - measured.left;
    const int textHeight = measured.bottom - measured.top;
    RECT lineRect{0, 0, 1000, 0};
    DrawTextA(dc, "My", -1, &lineRect, DT_CALCRECT | DT_SINGLELINE);
    // Larger than the measured text by 12 pixels across and 13 down (29 down in the wide layout),
    // which leaves slack for rounding to dialog units.
    RECT message{16, wide ? 32 : 16, textWidth + 28, textHeight + (wide ? 61 : 29)};
    const int iconPos = wide ? 24 : 8;
    if (hasIcon)
    {
        const int shift = kIconSize + (wide ? 24 : 8);
        message.left += shift;
        message.right += shift;
        // In the wide layout a single line sits lower, beside the middle of the icon, but a taller
        // text is raised from 32 to 24 so that its top lines up with the icon's.
        if (wide && textHeight > lineRect.bottom)
        {
            const int up = message.top - iconPos;
            message.top -= up;
            message.bottom -= up;
        }
    }

    // Check box.
    const int checkCaption = m_state & 1 ? kDontAsk : m_state & 2 ? kDontTell : kDontShow;
    const bool hasCheck = (m_state & 7) != 0;
    const int checkWidth = hasCheck ? 13 + 4 + CaptionWidth(dc, m_captions[checkCaption]) + 4 : 0;
    // The earlier font goes back before the context is released, so that m_font is not left
    // selected in a screen context when it is deleted.
    SelectObject(dc, previousFont);
    ReleaseDC(nullptr, dc);

    // The row starts below the message or the icon, whichever reaches lower. For one 16 pixel line
    // without icon or brush, the message ends at 45 and the buttons start at 50; with a button
    // height of 24 the box is 86 high.
    const int contentBottom = std::max<int>(message.bottom, hasIcon ? iconPos + kIconSize : 0);
    const int rowTop = contentBottom + ((hasIcon || m_backgroundBrush) ? 14 : 5);
    int width = std::max<int>(rowWidth + 32, message.right + 16);
    if (hasCheck)
        width = std::max(width, 17 + checkWidth + 16);
    int height = rowTop + buttonHeight + 12;
    // The check box gets a row of its own under the buttons, so the height is computed again from
    // its lower edge.
    const int checkTop = rowTop + buttonHeight + 12;
    if (hasCheck)
        height = checkTop + checkHeight + 12;
    height = std::max(height, 70);

    auto dx = [bx](int pixels) { return MulDiv(pixels, 4, bx); };
    auto dy = [by](int pixels) { return MulDiv(pixels, 8, by); };
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    if (hasIcon)
        AddItem(kChild, dx(iconPos), dy(iconPos), dx(kIconSize), dy(kIconSize), kBoxIconId, kStaticClassAtom, "");
    AddItem(kChild | SS_NOPREFIX, dx(message.left), dy(message.top), dx(message.right - message.left),
            dy(message.bottom - message.top), kBoxMessageId, kStaticClassAtom, m_message.c_str());
    // Option 1 aligns the row with the right edge, 16 pixels in; otherwise it is centred.
    int x = (m_options & 1) ? width - 16 - rowWidth : (width - rowWidth) / 2;
    for (int i = 0; i < m_buttonCount; ++i)
    {
        // The button drawn as default must be the one behind m_defaultId, because focus and
        // countdown act on that identifier.
        const DWORD type = i == m_defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        AddItem(kChild | WS_TABSTOP | type, dx(x), dy(rowTop), dx(widths[i]), dy(buttonHeight), m_buttonIds[i],
                kButtonClassAtom, m_buttonCaptions[i].c_str());
        x += widths[i] + 6;
    }
    if (hasCheck)
        AddItem(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, dx(17), dy(checkTop), dx(checkWidth), dy(checkHeight),
                kBoxCheckBoxId, kButtonClassAtom, m_captions[checkCaption].c_str());

    m_header.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME |
                     ((m_flags & 0x1000) ? DS_SYSMODAL : 0);
    m_header.dwExtendedStyle = 0;
    // Must equal the number of item records BuildTemplateMemory writes, so it is taken after the
    // last AddItem.
    m_header.cdit = static_cast<WORD>(m_itemCount);
    m_header.x = 0;
    m_header.y = 0;
    m_header.cx = static_cast<SHORT>(dx(width));
    m_header.cy = static_cast<SHORT>(dy(height));
}

// Writes the header, the title and the item records in the layout CreateDialogIndirectParam reads.
// The caller owns the returned block and frees it with LocalFree; null means the allocation
// failed.
HLOCAL CXDialogTemplate::BuildTemplateMemory() const
{
    std::vector<BYTE> bytes;
    // Words are stored low byte first, as Windows reads them.
    auto putWord = [&bytes](WORD word) {
        bytes.push_back(static_cast<BYTE>(word & 0xFF));
        bytes.push_back(static_cast<BYTE>(word >> 8));
    };
    auto putText = [&](const std::string& text, size_t maxUnits) {
        System::CUtf16Converter converter;
        const char16_t* wide = converter.ToUtf16(text.c_str());
        std::u16string units = wide ? wide : u"";
        if (units.size() > maxUnits)
            units.resize(maxUnits);
        for (char16_t unit : units)
            putWord(unit);
        putWord(0);
    };
    auto putRecord = [&bytes](const void* record, size_t size) {
        const auto* raw = static_cast<const BYTE*>(record);
        bytes.insert(bytes.end(), raw, raw + size);
    };
    putRecord(&m_header, sizeof m_header);
    putWord(0); // no menu
    putWord(0); // the dialog class
    putText(m_caption, kMaxTitleUnits);
    for (int i = 0; i < m_itemCount; ++i)
    {
        const CXDialogItem& item = *m_items[i];
        // Each item record must start on a four byte boundary. After the 18 byte header, two words
        // and the title "Error" with its terminator, 34 bytes are used and two more are added.
        while (bytes.size() % 4)
            bytes.push_back(0);
        const DLGITEMTEMPLATE header{item.style, item.exStyle, static_cast<SHORT>(item.x), static_cast<SHORT>(item.y),
                                     static_cast<SHORT>(item.cx), static_cast<SHORT>(item.cy),
                                     static_cast<WORD>(item.id)};
        putRecord(&header, sizeof header);
        // 0xFFFF announces that a predefined class atom follows instead of a class name.
        putWord(0xFFFF);
        putWord(item.classAtom);
        putText(item.text, kMaxTextLength);
        putWord(0); // no creation data
    }
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes.size());
    if (!memory)
        return nullptr;
    std::memcpy(LocalLock(memory), bytes.data(), bytes.size());
    LocalUnlock(memory);
    return memory;
}

// Runs the box once and returns its answer, or 0 if it could not be shown. Every path after the
// allocation frees the template, and the dialog is destroyed before returning.
int CXDialogTemplate::Display()
{
    BuildItems();
    HLOCAL memory = BuildTemplateMemory();
    if (!memory)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "message box \"%s\" not shown: no memory for its dialog template (error %u)",
                                     m_caption.c_str(), GetLastError());
        return 0;
    }
    // MessageBeep takes the same icon bits as the flags, so the sound matches the kind of message.
    if (!(m_flags & kBoxNoSound))
        MessageBeep(m_flags & 0xF0);
    // The owner rule holds from before the box is made: the box takes the keyboard as it is
    // made, and the keyboard goes back where it was in the owner after.
    CModalOwner ownerRule(nullptr, m_owner);
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LocalLock(memory));
    m_dialog = CreateDialogIndirectParamA(nullptr, dialogTemplate, m_owner, &CXDialogTemplate::DialogProc,
                                          reinterpret_cast<LPARAM>(this));
    // Read before LocalUnlock, which can change the last error itself.
    const DWORD creationError = GetLastError();
    LocalUnlock(memory);
    if (!m_dialog)
    {
        LocalFree(memory);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "message box \"%s\" not shown: its dialog could not be created (error %u)",
                                     m_caption.c_str(), creationError);
        return 0;
    }
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.window = m_dialog;
    request.text = m_caption + "\n" + m_message;
    // The one modal run: it holds the owner's top-level window (an owner that is a child
    // window stands for it) and hands a quit message back to the thread's own loop.
    ownerRule.SetElement(m_dialog);
    ModalRun run;
    run.element = m_dialog;
    run.owner = m_owner;
    run.ownerRule = ModalOwnerRule::Keep;
    // OnCommand and the timeout timer set m_done while messages are dispatched; they do not
    // destroy the window themselves, so m_dialog stays valid throughout the run.
    run.running = [this] { return !m_done; };
    // Only key presses are handled here. Ctrl+C copies the box and then goes on like any other
    // key. IsDialogMessageA needs a message it may modify, hence the copy.
    run.take = [this](const MSG& msg) {
        if (msg.message != WM_KEYDOWN)
            return false;
        if (IsCopyKey(msg))
            CopyToClipboard();
        MSG copy = msg;
        return UseBoxKey(m_dialog, msg) || IsDialogMessageA(m_dialog, &copy) != FALSE;
    };
    // Whoever plays the user answers with the box's keys; a person in front of the display
    // answers the box itself.
    FormAnswers answers;
    const FormPlayer play = [this](const ModalAnswer& answer, int round) { return PlayAnswer(answer, round); };
    run.idle = [&] { return AnswerOnForm(request, answers, play); };
    // The extra test of m_done keeps an answer that was already given; only an unanswered box is
    // turned into a cancel.
    if (RunModal(run) == ModalMessage::Dismissed && !m_done)
    {
        // Unattended, or a refused answer: dismissed as with Escape, also while the buttons
        // are disabled.
        OnCommand(MAKEWPARAM(IDCANCEL, BN_CLICKED));
    }
    // Windows does not pass the activation to a disabled window, so the owner is released while
    // the box still exists.
    ownerRule.Release();

    DestroyWindow(m_dialog);
    m_dialog = nullptr;
    LocalFree(memory);
    return m_result;
}

// Plays an answer in two steps: the first round presses the keys, and a later one compares the
// command that OnCommand recorded with the wanted button.
FormPlay CXDialogTemplate::PlayAnswer(const ModalAnswer& answer, int round)
{
    // Keys that pressed a button which keeps the box open (Help, Report, the check box): the
    // next answer follows at once.
    if (round > 0)
        return m_lastCommand == answer.choice ? FormPlay::Done : FormPlay::Refused;
    // Cleared so that a command left from an earlier answer cannot pass for this one.
    m_lastCommand = 0;
    const FormPlay played = PlayOnBox(m_dialog, answer);
    if (answer.action != ModalAnswer::Action::Choose)
        return played;
    if (played == FormPlay::Refused)
    {
        // A refused answer goes where the other modal elements report theirs.
        const HWND button = GetDlgItem(m_dialog, answer.choice);
        const std::string line = "Message box \"" + m_caption + "\" " +
                                 (button && IsButtonControl(button) ? "cannot press button " : "has no button ") +
                                 std::to_string(answer.choice) + ": dismissed";
        LogModalLine(line.c_str());
        return played;
    }
    return FormPlay::Continued;
}

// Before WM_INITDIALOG the user data is still null, and such early messages get the default
// handling.
INT_PTR CXDialogTemplate::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        auto* self = reinterpret_cast<CXDialogTemplate*>(lParam);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        // CreateDialogIndirectParamA has not returned yet, so Display has no handle to store;
        // OnInitDialog and the messages it causes already need this one.
        self->m_dialog = dialog;
        self->OnInitDialog();
        return FALSE; // the focus is already on the default button
    }
    auto* self = reinterpret_cast<CXDialogTemplate*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

// Replaces the window procedure of the icon's static control and draws the icon on WM_PAINT.
// Everything else goes to the procedure that OnInitDialog saved in the control's own user data,
// while the object comes from the parent's.
LRESULT CXDialogTemplate::IconProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CXDialogTemplate*>(GetWindowLongPtrW(GetParent(control), GWLP_USERDATA));
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_USERDATA));
    if (message == WM_PAINT && self)
    {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(control, &paint);
        if (dc && self->m_icon)
            DrawIcon(dc, 0, 0, self->m_icon);
        EndPaint(control, &paint);
        return 0;
    }
    return previous ? CallWindowProcW(previous, control, message, wParam, lParam)
                    : DefWindowProcW(control, message, wParam, lParam);
}

HWND CXDialogTemplate::DefaultButton() const
{
    return GetDlgItem(m_dialog, m_defaultId);
}

// Switches the push buttons and the close command together, so that the title bar offers no way
// around buttons that are still disabled.
void CXDialogTemplate::SetButtonsEnabled(bool enabled)
{
    for (HWND child = GetWindow(m_dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        const int id = GetDlgCtrlID(child);
        if (id >= 1 && id <= 26 && IsButtonControl(child))
            EnableWindow(child, enabled ? TRUE : FALSE);
    }
    SetCloseCommandEnabled(m_dialog, enabled);
}

void CXDialogTemplate::OnInitDialog()
{
    for (HWND child = GetWindow(m_dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
    if (m_disabledTime > 0)
        SetButtonsEnabled(false);
    CheckDlgButton(m_dialog, kBoxCheckBoxId, BST_UNCHECKED);
    if (HWND button = DefaultButton())
        SetFocus(button);
    if (HWND icon = GetDlgItem(m_dialog, kBoxIconId))
    {
        const LONG_PTR previous = GetWindowLongPtrW(icon, GWLP_WNDPROC);
        // The old procedure is saved before the new one is installed, because IconProc looks for
        // it from its first message on.
        SetWindowLongPtrW(icon, GWLP_USERDATA, previous);
        SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CXDialogTemplate::IconProc));
    }
    if (m_flags & kBoxTopmost)
        SetWindowPos(m_dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Zero for both coordinates means no position was given. For this popup GetParent returns the
    // owner, on which the box is then centred: an owner from 100 to 900 and a box 300 wide give a
    // left edge of 350. Without an owner the placing by DS_CENTER remains.
    if (m_x != 0 || m_y != 0)
        SetWindowPos(m_dialog, nullptr, m_x, m_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    else if (HWND parent = GetParent(m_dialog))
    {
        RECT parentRect{};
        RECT rect{};
        GetWindowRect(parent, &parentRect);
        GetWindowRect(m_dialog, &rect);
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        SetWindowPos(m_dialog, nullptr, parentRect.left + (parentRect.right - parentRect.left - width) / 2,
                     parentRect.top + (parentRect.bottom - parentRect.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    }
    // The flag stays false if the timer could not be made, and StopCountdown then has nothing to
    // undo.
    if (m_countdown > 0)
        m_countdownRunning = SetTimer(m_dialog, kCountdownTimer, 1000, nullptr) != 0;
    if (m_disabledTime > 0)
        SetTimer(m_dialog, kDisabledTimer, 1000, nullptr);
    // Limiting the seconds to 2147483 keeps the product in milliseconds at 2147483000, within the
    // range of a timer.
    if (m_timeout > 0)
        SetTimer(m_dialog, kTimeoutTimer, static_cast<UINT>(std::min(m_timeout, 0x7FFFFFFF / 1000)) * 1000u, nullptr);
    SetActiveWindow(m_dialog);
}

// Ends the countdown for good and gives the default button its caption back. The saved caption is
// empty until the first tick, and in that case the button was never changed.
void CXDialogTemplate::StopCountdown()
{
    if (!m_countdownRunning)
        return;
    m_countdownRunning = false;
    KillTimer(m_dialog, kCountdownTimer);
    if (HWND button = DefaultButton(); button && !m_savedDefaultCaption.empty())
        SetWindowTextUtf8(button, m_savedDefaultCaption.c_str());
}

// Runs once a second. A countdown of 3 shows "OK = 3", "OK = 2" and "OK = 1" on the first three
// ticks and presses the button on the fourth.
void CXDialogTemplate::OnCountdownTick()
{
    HWND button = DefaultButton();
    if (m_countdown > 0)
    {
        if (m_savedDefaultCaption.empty() && button)
            m_savedDefaultCaption = CutUtf8(WindowTextUtf8(button), 99);
        // Large enough: at most 99 bytes of caption, " = " and three digits, since the constructor
        // keeps the countdown below 1000.
        char text[128];
        std::snprintf(text, sizeof text, "%s = %d", m_savedDefaultCaption.c_str(), m_countdown);
        if (button)
            SetWindowTextUtf8(button, text);
        --m_countdown;
        return;
    }
    // Cleared before the command is sent, so StopCountdown inside OnCommand returns at once.
    m_countdownRunning = false;
    KillTimer(m_dialog, kCountdownTimer);
    SendMessageW(m_dialog, WM_COMMAND, static_cast<WPARAM>(m_defaultId) | kCountdownCommandBit,
                 reinterpret_cast<LPARAM>(button));
}

// Counts down in the title the way the button countdown does in its caption: a time of 2 shows 2,
// then 1, and the third tick enables the buttons and restores the title.
void CXDialogTemplate::OnDisabledTick()
{
    if (m_disabledTime > 0)
    {
        SetWindowTextUtf8(m_dialog, (m_caption + " " + std::to_string(m_disabledTime)).c_str());
        --m_disabledTime;
        return;
    }
    KillTimer(m_dialog, kDisabledTimer);
    SetButtonsEnabled(true);
    SetWindowTextUtf8(m_dialog, m_caption.c_str());
    RedrawWindow(m_dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Turns a command into the box's answer, whether it comes from a button, Escape, the countdown or
// Display. Any command stops the countdown, even one that leaves the box open.
void CXDialogTemplate::OnCommand(WPARAM wParam)
{
    const bool byCountdown = (wParam & kCountdownCommandBit) != 0;
    StopCountdown();
    const int id = LOWORD(wParam);
    m_lastCommand = id;
    switch (id)
    {
    case IDCANCEL:
        // Returns before the check box is read, so a cancelled box never carries its bits.
        m_result = (m_state & 8) ? IDCANCEL : (m_state & 0x10) ? IDOK : -1;
        m_done = true;
        return;
    case kBoxHelpId:
        // There is no help viewer here (the help context has nothing to open): the box stays,
        // as after the viewer opened.
        return;
    case kBoxReportId:
        if (m_reportCallback)
            m_reportCallback(m_message.c_str(), m_reportData);
        return;
    case kBoxCheckBoxId:
        return;
    default:
        break;
    }
    m_result = id;
    // Moves the check box bit up to bits 24 to 26, clear of the identifier: OK (1) with the "Don't
    // ask me again" box ticked gives 0x01000001.
    if (IsDlgButtonChecked(m_dialog, kBoxCheckBoxId) == BST_CHECKED)
        m_result |= static_cast<int>((m_state & 7u) << 24);
    if (byCountdown)
        m_result |= kBoxCountdownFlag;
    m_done = true;
}

// Paints the whole client area in the button colour, then covers the part down to the bottom of
// the message with the background brush. The buttons therefore stand on the ordinary dialog
// colour.
void CXDialogTemplate::EraseBackground(HDC dc)
{
    RECT client{};
    GetClientRect(m_dialog, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (HWND message = GetDlgItem(m_dialog, kBoxMessageId))
    {
        RECT rect{};
        GetWindowRect(message, &rect);
        POINT bottom{rect.right, rect.bottom};
        ScreenToClient(m_dialog, &bottom);
        RECT band{0, 0, client.right, bottom.y};
        FillRect(dc, &band, m_backgroundBrush);
    }
}

INT_PTR CXDialogTemplate::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_TIMER:
        if (wParam == kCountdownTimer)
            OnCountdownTick();
        else if (wParam == kDisabledTimer)
            OnDisabledTick();
        else if (wParam == kTimeoutTimer)
        {
            // A timeout sets the result directly instead of going through OnCommand, so it is -1
            // even when the check box is ticked or a Cancel button exists.
            KillTimer(m_dialog, kTimeoutTimer);
            m_result = -1;
            m_done = true;
        }
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        // A click on the box or its title bar shows that someone is there, and the countdown ends.
        // FALSE lets the default handling go on, so the box can still be dragged.
        StopCountdown();
        return FALSE;
    case WM_COMMAND:
        OnCommand(wParam);
        return TRUE;
    case WM_CTLCOLORSTATIC:
    {
        if (!m_backgroundBrush)
            return FALSE;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, m_hasBackgroundColour ? m_backgroundColour : RGB(0xFF, 0xFF, 0xFF));
        SetTextColor(dc, m_hasTextColour ? m_textColour : RGB(0, 0, 0));
        const bool isMessage = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kBoxMessageId;
        // For this message a dialog procedure returns the brush itself and not TRUE. The message
        // gets the same brush as the band behind it, and other controls get the button colour.
        return reinterpret_cast<INT_PTR>(isMessage ? m_backgroundBrush : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ERASEBKGND:
        if (!m_backgroundBrush)
            return FALSE;
        EraseBackground(reinterpret_cast<HDC>(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

bool CXDialogTemplate::IsCopyKey(const MSG& msg) const
{
    // The high bit of the key state makes the value negative while Ctrl is held. 'C' is a virtual
    // key code here, so Shift and Caps Lock make no difference.
    return msg.message == WM_KEYDOWN && msg.wParam == 'C' && GetKeyState(VK_CONTROL) < 0;
}

// Puts the title, the message and the button captions on the clipboard, separated by dashed lines.
// Title and captions are read from the windows, so a running countdown appears in them as shown.
void CXDialogTemplate::CopyToClipboard() const
{
    const std::string line = std::string("\r\n") + kDashes + "\r\n";
    std::string text = std::string(kDashes) + "\r\n";
    text += CutUtf8(WindowTextUtf8(m_dialog), 999);
    text += line;
    text += CutUtf8(m_message, 3999);
    text += line;
    std::vector<HWND> controls;
    for (HWND child = GetWindow(m_dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    std::reverse(controls.begin(), controls.end()); // creation order, left to right
    for (HWND control : controls)
        if (IsButtonControl(control))
            text += CutUtf8(WithoutPrefixes(WindowTextUtf8(control)), 198) + "   ";
    text += line;
    text = CutUtf8(text, 8191);
    namespace Clipboard = Platform::Clipboard;
    // If the clipboard cannot be opened, its present content stays untouched.
    if (!Clipboard::Open())
        return;
    Clipboard::Empty();
    // The extra byte is the terminating null that marks the end of CF_TEXT data.
    Clipboard::SetData(kClipboardTextFormat, text.c_str(), text.size() + 1);
    Clipboard::Close();
}
} // namespace Velmo::GUI::Dialogs
