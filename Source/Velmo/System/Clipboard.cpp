/*
 * Wraps the platform clipboard store in counted openings. Each operation turns its format name
 * into an id, opens, does one store call and closes again, and the count lets operations run while
 * a formats iterator still holds the clipboard open. The iterator walks the store by format id and
 * keeps the current name in its own buffer. Data leaves as a shared block inside a buffer object,
 * which needs no open clipboard.
 */
#include "Velmo/System/Clipboard.h"

#include "Velmo/CoreUtilities/StringFunctions.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Velmo::System
{
namespace
{
namespace Store = Platform::Clipboard;

constexpr unsigned kUnicodeTextFormat = 13;
constexpr unsigned kFileDropFormat = 15;
const char* const kUnicodeTextName = "Velmo::Win32::CF_UNICODETEXT";
const char* const kFileDropName = "Velmo::Win32::CF_HDROP";

constexpr int kOpenAttempts = 10;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(10);

} // namespace

IClipboard* CClipboard::GetInstance()
{
    static CClipboard instance;
    return &instance;
}

unsigned CClipboard::GetFormatId(const char* formatName)
{
    if (formatName == nullptr)
        return 0;
    if (std::strcmp(formatName, kUnicodeTextName) == 0)
        return kUnicodeTextFormat;
    if (std::strcmp(formatName, kFileDropName) == 0)
        return kFileDropFormat;
    // Asking for an unknown name registers it, so even a mere availability check can create a new
    // id.
    return Store::RegisterFormat(formatName);
}

void CClipboard::GetFormatName(unsigned id, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    if (id == kUnicodeTextFormat)
        CoreUtilities::CopyWholeCharacters(kUnicodeTextName, buffer, size);
    else if (id == kFileDropFormat)
        CoreUtilities::CopyWholeCharacters(kFileDropName, buffer, size);
    else
        CoreUtilities::CopyWholeCharacters(Store::GetFormatName(id), buffer, size);
}

bool CClipboard::Open()
{
    // Only the first opening reaches the platform. With an iterator alive the count is 1; SetData
    // raises it to 2 and drops it back to 1, and the platform clipboard stays open throughout.
    if (openCount.load() == 0)
    {
        bool opened = Store::Open();
        // Ten attempts with a 10 ms sleep between them make nine sleeps, hence the limit of about
        // 90 ms. On failure the count is unchanged, so the caller must not call Close.
        for (int attempt = 1; !opened && attempt < kOpenAttempts; ++attempt)
        {
            std::this_thread::sleep_for(kOpenRetryDelay);
            opened = Store::Open();
        }
        if (!opened)
            return false;
    }
    ++openCount;
    return true;
}

void CClipboard::Close()
{
    // The test for a positive count makes a surplus Close do nothing instead of driving the count
    // below zero.
    if (openCount.load() > 0 && --openCount == 0)
        Store::Close();
}

bool CClipboard::Clear()
{
    if (!Open())
        return false;
    const bool emptied = Store::Empty();
    Close();
    return emptied;
}

bool CClipboard::SetData(const void* data, int length, const char* formatName)
{
    if (data == nullptr || length <= 0)
        return false;
    const unsigned format = GetFormatId(formatName);
    // The format is checked first, so a null name or a failed registration returns without an
    // opening that would need closing.
    if (format == 0 || !Open())
        return false;
    const bool stored = Store::SetData(format, data, size_t(length));
    Close();
    return stored;
}

bool CClipboard::IsFormatAvailable(const char* formatName)
{
    if (formatName == nullptr || !Open())
        return false;
    const unsigned format = GetFormatId(formatName);
    const bool available = format != 0 && Store::IsFormatAvailable(format);
    Close();
    return available;
}

int CClipboard::GetSequenceNumber()
{
    if (!Open())
        return 0;
    const int sequence = int(Store::GetSequenceNumber());
    Close();
    return sequence;
}

Core::IConstBuffer* CClipboard::GetData(const char* formatName)
{
    const unsigned format = GetFormatId(formatName);
    if (format == 0 || !Open())
        return nullptr;
    // The block shares ownership of its bytes, so the clipboard can be closed before the buffer is
    // built.
    Store::Block block = Store::GetData(format);
    Close();
    return block ? new CWin32GlobalDataBuffer(std::move(block)) : nullptr;
}

Containers::IConstValueIterator<const char*>* CClipboard::CreateFormatsIterator()
{
    if (!Open())
        return nullptr;
    // The opening made above is deliberately not closed here: it passes to the iterator, whose
    // destructor gives it back.
    return new CWin32ClipboardFormatsIter(*this);
}

CClipboard::CWin32ClipboardFormatsIter::CWin32ClipboardFormatsIter(CClipboard& owner) : owner(owner)
{
}

CClipboard::CWin32ClipboardFormatsIter::~CWin32ClipboardFormatsIter()
{
    owner.Close();
}

bool CClipboard::CWin32ClipboardFormatsIter::IsAtEnd() const
{
    return format == 0;
}

void CClipboard::CWin32ClipboardFormatsIter::Stop()
{
    // Ends the walk only; the clipboard stays open until the iterator is destroyed, and Begin can
    // start again.
    format = 0;
    name[0] = 0;
}

void CClipboard::CWin32ClipboardFormatsIter::Begin()
{
    // Id 0 asks for the first format, and the store answers 0 after the last one, which is also
    // the end mark in IsAtEnd.
    MoveTo(Store::EnumFormats(0));
}

void CClipboard::CWin32ClipboardFormatsIter::Next()
{
    if (format != 0)
        MoveTo(Store::EnumFormats(format));
}

void CClipboard::CWin32ClipboardFormatsIter::MoveTo(unsigned next)
{
    format = next;
    // Cleared first so that GetValue gives an empty text at the end, not the previous name.
    name[0] = 0;
    if (format != 0)
        GetFormatName(format, name, int(sizeof(name)));
}

const char* CClipboard::CWin32ClipboardFormatsIter::GetValue() const
{
    return name;
}

CWin32GlobalDataBuffer::CWin32GlobalDataBuffer(Platform::Clipboard::Block block) : handle(std::move(block))
{
}

const void* CWin32GlobalDataBuffer::GetData() const
{
    // The address is fetched on the first call and kept; without a block it stays null and GetSize
    // gives 0.
    if (lockedData == nullptr && handle)
        lockedData = handle->data();
    return lockedData;
}

int64_t CWin32GlobalDataBuffer::GetSize() const
{
    return handle ? int64_t(handle->size()) : 0;
}
} // namespace Velmo::System
