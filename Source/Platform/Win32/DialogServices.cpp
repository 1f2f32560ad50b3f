// Services of dialog boxes: local memory, string resources, sounds, non-client metrics,
// system icons, dialog base units and text drawing with DT_* formats.
#include "Platform/Win32/DialogServices.h"

#include "Platform/Win32/DialogsInternal.h"

#include "Platform/Win32/GdiCairo.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/WindowSystemState.h"

#include <cairo.h>
#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace Velmo::Win32
{
using namespace Detail;

namespace
{
// Owns the bytes of one allocation. The size is the one asked for, which can be 0 although the
// buffer then holds one byte.
struct LocalBlock
{
    std::unique_ptr<BYTE[]> bytes;
    size_t size = 0;
};

// Moveable handles are odd numbers, so they never equal the (aligned) address of a fixed block.
struct LocalMemory
{
    // Guards both maps and the counter. Each block has one entry in either map, added and removed
    // together under this lock.
    std::mutex mutex;
    std::map<uintptr_t, LocalBlock> byHandle;
    // Ordered by start address, which lets LocalBytesFrom find the block around an inner pointer.
    std::map<uintptr_t, uintptr_t> handleByAddress;
    uintptr_t nextMoveable = 0x10001;
};

LocalMemory& GetLocalMemory()
{
    // Never deleted, so blocks can still be locked and freed while static objects are being
    // destroyed at exit.
    static LocalMemory* memory = new LocalMemory;
    return *memory;
}

// Fake handles of the shared system icons, far from the cursor table's handles.
constexpr uintptr_t kSystemIconBase = 0x7E000;

// Writes the colour only when it answers true. A handle below the base wraps around to a huge
// unsigned value and falls to the default case. IDI_HAND, 0x7F01, has the handle 0x85F01.
bool IsSystemIcon(HICON icon, COLORREF* colour)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(icon);
    switch (value - kSystemIconBase)
    {
    case IDI_HAND: *colour = RGB(0xD0, 0x20, 0x20); return true;
    case IDI_QUESTION:
    case IDI_ASTERISK: *colour = RGB(0x20, 0x60, 0xD0); return true;
    case IDI_EXCLAMATION: *colour = RGB(0xF0, 0xC0, 0x20); return true;
    default: return false;
    }
}

void CopyLayerFaceName(char* target, const char* name)
{
    // Zeroing first and copying one byte less than the field holds keeps the name terminated even
    // when it is cut.
    std::memset(target, 0, LF_FACESIZE);
    std::strncpy(target, name, LF_FACESIZE - 1);
}

LOGFONTA MakeLayerFont(LONG weight)
{
    LOGFONTA font{};
    // A negative height asks GDI for the character height rather than the cell height.
    font.lfHeight = -12;
    font.lfWeight = weight;
    CopyLayerFaceName(font.lfFaceName, "DejaVu Sans");
    return font;
}

// Text as DrawText lays it out: prefixes and tabs resolved, split into lines, each with its
// width. Word-broken lines are the same for every width from `fitsFrom` (the widest candidate
// line that was kept) up to below `breaksBelow` (the narrowest one that was broken).
struct SDrawTextLayout
{
    std::vector<std::u16string> lines;
    std::vector<LONG> widths;
    LONG fitsFrom = std::numeric_limits<LONG>::min();
    LONG breaksBelow = std::numeric_limits<LONG>::max();
};

// The order matters: prefixes go first so that removed ampersands do not count towards tab
// columns, and tabs are expanded before line breaks vanish, since a break resets the column. Only
// the word-break step measures text and narrows the limits in `range`.
std::vector<std::u16string> LayoutDrawTextLines(HDC hdc, std::u16string text, UINT format, LONG width,
                                                SDrawTextLayout& range)
{
    if (!(format & DT_NOPREFIX))
    {
        std::u16string plain;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // The character after an ampersand is taken as it is, so "a&&b" becomes "a&b". An
            // ampersand at the very end is dropped.
            if (text[i] == u'&' && i + 1 < text.size())
                ++i;
            else if (text[i] == u'&')
                continue;
            plain.push_back(text[i]);
        }
        text.swap(plain);
    }
    if (format & DT_EXPANDTABS)
    {
        std::u16string expanded;
        size_t column = 0;
        for (char16_t c : text)
        {
            if (c == u'\t')
            {
                // Tab stops are every 8 UTF-16 units, not pixels: a tab at column 3 adds 5 spaces,
                // one at column 8 adds 8.
                const size_t spaces = 8 - column % 8;
                expanded.append(spaces, u' ');
                column += spaces;
                continue;
            }
            expanded.push_back(c);
            column = (c == u'\n' || c == u'\r') ? 0 : column + 1;
        }
        text.swap(expanded);
    }
    std::vector<std::u16string> paragraphs;
    if (format & DT_SINGLELINE)
    {
        // Each break character becomes its own space, so a CR LF pair leaves two.
        std::replace(text.begin(), text.end(), u'\n', u' ');
        std::replace(text.begin(), text.end(), u'\r', u' ');
        paragraphs.push_back(text);
    }
    else
    {
        std::u16string current;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == u'\r' || text[i] == u'\n')
            {
                // A CR LF pair ends one line, not two.
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                paragraphs.push_back(current);
                current.clear();
                continue;
            }
            current.push_back(text[i]);
        }
        // Added even when empty: empty text still has one line, and text that ends in a break has
        // an empty last line.
        paragraphs.push_back(current);
    }
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
        return paragraphs;

    // Each candidate line is measured whole. Its UTF-8 form is the words' forms joined by
    // spaces (a surrogate pair never spans a space), so each word is converted once only.
    auto widthOf = [hdc](const std::string& utf8) {
        SIZE size{};
        Detail::TextExtentOfUtf8(hdc, utf8, &size);
        return size.cx;
    };
    std::vector<std::u16string> lines;
    for (const std::u16string& paragraph : paragraphs)
    {
        std::u16string line;
        std::string lineUtf8;
        size_t position = 0;
        while (position < paragraph.size())
        {
            size_t end = paragraph.find(u' ', position);
            if (end == std::u16string::npos)
                end = paragraph.size();
            const std::u16string word = paragraph.substr(position, end - position);
            const std::string wordUtf8 = Detail::ToUtf8(word.data(), static_cast<int>(word.size()));
            // The first word is taken unmeasured, because it starts the line at any width and so
            // must not affect the limits. An empty word from a leading space leaves the line
            // empty, which drops leading spaces.
            if (line.empty())
            {
                line = word;
                lineUtf8 = wordUtf8;
                position = end + 1;
                continue;
            }
            std::string candidate = lineUtf8 + ' ' + wordUtf8;
            if (const LONG candidateWidth = widthOf(candidate); candidateWidth > width)
            {
                // With a width of 100, a kept candidate of 80 and a broken one of 120 give the
                // limits 80 and 120: every width from 80 to 119 takes the same decisions and
                // yields the same lines.
                range.breaksBelow = std::min(range.breaksBelow, candidateWidth);
                lines.push_back(line);
                line = word; // a word wider than the rectangle keeps a line of its own
                lineUtf8 = wordUtf8;
            }
            else
            {
                range.fitsFrom = std::max(range.fitsFrom, candidateWidth);
                line += u' ';
                line += word;
                lineUtf8 = std::move(candidate);
            }
            position = end + 1;
        }
        // Flushes the last line; an empty paragraph comes out as one empty line.
        lines.push_back(line);
    }
    return lines;
}

// The last word-broken layout of this thread: a box measures its text and then paints it
// at the measured width, which lays out the same lines.
struct SKeptDrawTextLayout
{
    LOGFONTW font{};
    UINT format = 0;
    std::u16string text;
    SDrawTextLayout layout;
    bool valid = false;
};

// The lines of `text` at `width` with their widths, laid out again only when the last
// layout of the thread (same font, format and text) does not hold at this width.
const SDrawTextLayout& DrawTextLayout(HDC hdc, const char16_t* text, int length, UINT format, LONG width)
{
    constexpr UINT layoutBits = DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_WORDBREAK;
    // On the heap: the module's thread-local block lives in the process's small static TLS room.
    thread_local std::unique_ptr<SKeptDrawTextLayout> keptHere;
    if (keptHere == nullptr)
        keptHere = std::make_unique<SKeptDrawTextLayout>();
    // The returned reference points into this thread's one kept layout, so it holds only until the
    // next call on the same thread.
    SKeptDrawTextLayout& kept = *keptHere;
    const bool wordBreak = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    LOGFONTW font{};
    const bool knownFont = GetObjectW(GetCurrentObject(hdc, OBJ_FONT), sizeof font, &font) == sizeof font;
    // Reuse needs the same font, layout flags and text, and a width inside the limits. Flags that
    // only place the text, such as DT_CENTER or DT_CALCRECT, are masked out, so measuring and
    // painting can share a layout.
    if (wordBreak && knownFont && kept.valid && (kept.format & layoutBits) == (format & layoutBits) &&
        width >= kept.layout.fitsFrom && width < kept.layout.breaksBelow &&
        std::memcmp(&kept.font, &font, sizeof font) == 0 &&
        kept.text.compare(0, kept.text.size(), text, static_cast<size_t>(length)) == 0)
        return kept.layout;
    // Cleared before the rebuild, so an exception halfway cannot leave a partial layout marked as
    // usable. Any layout that is not reused, a single-line one included, displaces the kept one.
    kept.valid = false;
    // Resets the limits to their extremes, since the layout only ever narrows them.
    kept.layout = SDrawTextLayout{};
    kept.layout.lines =
        LayoutDrawTextLines(hdc, std::u16string(text, static_cast<size_t>(length)), format, width, kept.layout);
    for (const std::u16string& line : kept.layout.lines)
    {
        // Widths run parallel to the lines; DrawTextW indexes both with the same number.
        SIZE size{};
        GetTextExtentPoint32W(hdc, line.data(), static_cast<int>(line.size()), &size);
        kept.layout.widths.push_back(size.cx);
    }
    // Other layouts are returned from the same storage but never marked valid, as they have no key
    // to compare with.
    if (wordBreak && knownFont)
    {
        kept.font = font;
        kept.format = format;
        kept.text.assign(text, static_cast<size_t>(length));
        kept.valid = true;
    }
    return kept.layout;
}
} // namespace

std::u16string Detail::Utf8ToUtf16(const char* text, size_t length)
{
    // Malformed sequences are replaced before the conversion. If the library still throws, the
    // result is empty rather than cut off partway.
    std::string valid;
    std::u16string wide;
    try
    {
        utf8::replace_invalid(text, text + length, std::back_inserter(valid));
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    }
    catch (const utf8::exception&)
    {
        wide.clear();
    }
    return wide;
}

// ---------------------------------------------------------------------------
HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    // Refuses more than 4 GiB; exactly that much still goes to the allocator.
    if (bytes > size_t(1) << 32)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, HLOCAL{nullptr});
    LocalBlock block;
    // The trailing parentheses zero the bytes whatever the flags say. At least one byte is
    // allocated, so a block of size 0 has an address of its own.
    block.bytes.reset(new (std::nothrow) BYTE[std::max<size_t>(bytes, 1)]());
    if (!block.bytes)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, HLOCAL{nullptr});
    block.size = bytes;
    const auto address = reinterpret_cast<uintptr_t>(block.bytes.get());
    LocalMemory& memory = GetLocalMemory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    // A fixed block's handle is its address, so callers can use it directly as a pointer.
    uintptr_t handle = address;
    if (flags & LMEM_MOVEABLE)
    {
        handle = memory.nextMoveable;
        // Steps by two to stay odd: 0x10001, 0x10003 and so on.
        memory.nextMoveable += 2;
    }
    memory.byHandle.emplace(handle, std::move(block));
    memory.handleByAddress.emplace(address, handle);
    return reinterpret_cast<HLOCAL>(handle);
}

// Keeps no lock count. Blocks never move, so the pointer stays the same until LocalFree, and a
// fixed block's handle works here too.
LPVOID LocalLock(HLOCAL handle)
{
    LocalMemory& memory = GetLocalMemory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    auto found = memory.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    if (found == memory.byHandle.end())
        return Fail(ERROR_INVALID_PARAMETER, LPVOID{nullptr});
    return found->second.bytes.get();
}

BOOL LocalUnlock(HLOCAL handle)
{
    LocalMemory& memory = GetLocalMemory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    // The answer is FALSE either way, as for a Win32 block whose last lock is gone; only an
    // unknown handle goes through Fail.
    return memory.byHandle.count(reinterpret_cast<uintptr_t>(handle)) ? FALSE : Fail(ERROR_INVALID_PARAMETER, FALSE);
}

HLOCAL LocalFree(HLOCAL handle)
{
    if (!handle)
        return nullptr;
    LocalMemory& memory = GetLocalMemory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    auto found = memory.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    // A moveable block must be freed by its handle; the address LocalLock gave is not a key of
    // this map.
    if (found == memory.byHandle.end())
        return Fail(ERROR_INVALID_PARAMETER, handle);
    // The address is read from the block, so this entry must go before the block itself is erased.
    memory.handleByAddress.erase(reinterpret_cast<uintptr_t>(found->second.bytes.get()));
    memory.byHandle.erase(found);
    return nullptr;
}

size_t LocalBytesFrom(const void* address)
{
    const auto where = reinterpret_cast<uintptr_t>(address);
    LocalMemory& memory = GetLocalMemory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    // Finds the first block that starts after the address; only the one before it can hold the
    // address. For a block at 1000 of size 64, address 1016 gives 48 and 1064 gives 0.
    auto next = memory.handleByAddress.upper_bound(where);
    if (next == memory.handleByAddress.begin())
        return 0;
    const uintptr_t handle = std::prev(next)->second;
    const LocalBlock& block = memory.byHandle.at(handle);
    const auto start = reinterpret_cast<uintptr_t>(block.bytes.get());
    return where < start + block.size ? start + block.size - where : 0;
}

int LoadStringA(HINSTANCE, UINT, char* buffer, int maxCount)
{
    if (buffer && maxCount > 0)
        buffer[0] = 0;
    return 0;
}

BOOL MessageBeep(UINT)
{
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT)
{
    if (action != SPI_GETNONCLIENTMETRICS)
        return Fail(ERROR_NOT_SUPPORTED, FALSE);
    auto* metrics = static_cast<NONCLIENTMETRICSA*>(pvParam);
    // Both sizes must cover the record, because the whole of it is overwritten below.
    if (!metrics || uiParam < sizeof(NONCLIENTMETRICSA) || metrics->cbSize < sizeof(NONCLIENTMETRICSA))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    NONCLIENTMETRICSA filled{};
    filled.cbSize = sizeof(NONCLIENTMETRICSA);
    filled.iBorderWidth = 1;
    filled.iScrollWidth = filled.iScrollHeight = 17;
    filled.iCaptionWidth = filled.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    filled.lfCaptionFont = MakeLayerFont(FW_BOLD);
    filled.iSmCaptionWidth = filled.iSmCaptionHeight = 17;
    filled.lfSmCaptionFont = MakeLayerFont(FW_NORMAL);
    filled.iMenuWidth = filled.iMenuHeight = 20;
    filled.lfMenuFont = filled.lfStatusFont = filled.lfMessageFont = MakeLayerFont(FW_NORMAL);
    *metrics = filled;
    return TRUE;
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont)
        return Fail(ERROR_INVALID_PARAMETER, HFONT{nullptr});
    LOGFONTW wide{};
    // The two records have the same layout up to the face name, so everything before it is copied
    // as bytes and only the name is converted.
    std::memcpy(&wide, logFont, offsetof(LOGFONTA, lfFaceName));
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    const std::u16string face = Utf8ToUtf16(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), wide.lfFaceName);
    return CreateFontIndirectW(&wide);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // System icons are named by a number stored in the pointer. Values from 0x10000 up are real
    // strings, which have no icon here.
    const auto id = reinterpret_cast<uintptr_t>(name);
    COLORREF colour = 0;
    if (instance || id >= 0x10000 || !IsSystemIcon(reinterpret_cast<HICON>(kSystemIconBase + id), &colour))
        return Fail(ERROR_FILE_NOT_FOUND, HICON{nullptr});
    return reinterpret_cast<HICON>(kSystemIconBase + id);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    COLORREF colour = 0;
    GdiDC* dc = FindDC(hdc);
    if (!dc || !IsSystemIcon(icon, &colour))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    cairo_t* cr = CreateClippedCairo(hdc, *dc, x, y);
    if (!cr)
        return FALSE;
    // A radius of 15 around (16, 16) keeps the disc one unit inside the 32 x 32 icon.
    cairo_arc(cr, 16, 16, 15, 0, 6.283185307179586);
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    return TRUE;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product of two ints always fits in 64 bits, so only the final quotient needs a range
    // check.
    const long long product = static_cast<long long>(number) * numerator;
    // Rounds half away from zero, as the system's MulDiv.
    const long long half = (denominator < 0 ? -denominator : denominator) / 2;
    const long long rounded = ((product < 0) != (denominator < 0)) ? (product - half) / denominator
                                                                   : (product + half) / denominator;
    // A quotient outside the int range gives -1, as a zero denominator does. Since -1 is also a
    // proper result, callers cannot tell the cases apart by value.
    if (rounded > 0x7FFFFFFF || rounded < -0x7FFFFFFFLL - 1)
        return -1;
    return static_cast<int>(rounded);
}

LONG GetDialogBaseUnits()
{
    // Measured once on the system font: the average width of the letters and the line height.
    static const LONG units = [] {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size{};
        GetTextExtentPoint32W(dc, letters, 52, &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // The font is put back before the DC is deleted, so that it is not still selected there.
        SelectObject(dc, previous);
        DeleteDC(dc);
        // Averages the 52 letters with rounding: an extent of 390 gives 390 / 26 = 15, then (15 +
        // 1) / 2 = 8 for a true 7.5. The minimum of 1 keeps the units from being zero if measuring
        // yields nothing.
        const LONG width = std::max<LONG>(1, (size.cx / 26 + 1) / 2);
        const LONG height = std::max<LONG>(1, metrics.tmHeight);
        return static_cast<LONG>(MAKELPARAM(width, height));
    }();
    return units;
}

int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format)
{
    // Null text is accepted only with length 0 and then counts as one empty line.
    if (!rect || (!text && length != 0) || !FindDC(hdc))
        return 0;
    if (length < 0)
    {
        length = 0;
        while (text[length])
            ++length;
    }
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(hdc, &metrics))
        return 0;
    const LONG lineHeight = metrics.tmHeight;
    const SDrawTextLayout& layout = DrawTextLayout(hdc, text, length, format, rect->right - rect->left);
    const std::vector<std::u16string>& lines = layout.lines;
    const std::vector<LONG>& widths = layout.widths;
    const LONG widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    const LONG height = lineHeight * static_cast<LONG>(lines.size());
    // The incoming width still decides where words break, and a single long word can make the
    // rectangle wider than it was. Returns before the DC's state is saved or anything is drawn.
    if (format & DT_CALCRECT)
    {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    LONG y = rect->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        y = rect->bottom - lineHeight;
    // Saved so that the clip set for this text is undone by RestoreDC below.
    const int saved = SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    for (size_t i = 0; i < lines.size(); ++i, y += lineHeight)
    {
        LONG x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - widths[i];
        TextOutW(hdc, x, y, lines[i].data(), static_cast<int>(lines[i].size()));
    }
    RestoreDC(hdc, saved);
    return height;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format)
{
    if (!text && length != 0)
        return 0;
    // The length counts UTF-8 bytes, not characters. The converted text is passed on with its own
    // length, since the two counts differ outside ASCII.
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const std::u16string wide = text ? Utf8ToUtf16(text, bytes) : std::u16string();
    return DrawTextW(hdc, wide.c_str(), static_cast<int>(wide.size()), rect, format);
}
} // namespace Velmo::Win32
