#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// The process's clipboard: an in-process store of byte blocks keyed by format
// id, with the open/close discipline of a system clipboard. One thread at a
// time holds it open; data is read and written only by that thread, while
// availability and the sequence number can be asked by anyone. Thread-safe.
namespace Velmo::Platform::Clipboard
{
using Block = std::shared_ptr<const std::vector<unsigned char>>;

// First id handed out for registered format names; lower ids are predefined.
constexpr unsigned kFirstRegisteredFormat = 0xC000;

// Takes the clipboard for the calling thread; false while another thread
// holds it. Opening again on the holding thread succeeds (one Close ends it).
bool Open();
// Releases the clipboard; false when the calling thread does not hold it.
bool Close();

// Removes every format (holder only).
bool Empty();
// Stores a copy of `size` bytes for `format`, replacing earlier data of that
// format in place; new formats go after the present ones (holder only).
bool SetData(unsigned format, const void* data, std::size_t size);
// The data of `format`, or null (holder only). Blocks are never modified, so
// a block stays valid and unchanged after the clipboard moves on.
Block GetData(unsigned format);
bool IsFormatAvailable(unsigned format);
// The format after `format` in insertion order (0 gives the first); 0 at the
// end or when the caller does not hold the clipboard.
unsigned EnumFormats(unsigned format);

// Changes with every change of the content.
unsigned GetSequenceNumber();

// The id of a registered name: the same name always gives the same id
// (compared byte for byte); 0 for null, "" or when no id is left.
unsigned RegisterFormat(const char* name);
// The registered name of `format`, or "" when it has none.
const char* GetFormatName(unsigned format);
} // namespace Velmo::Platform::Clipboard
