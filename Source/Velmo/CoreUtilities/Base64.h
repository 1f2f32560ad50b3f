#pragma once

#include <cstdint>

namespace Velmo::CoreUtilities
{

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
// Returns an array-new text of 4 * ceil(count / 3) characters; count 0 gives "".
char* Base64Encode(const void* bytes, uint64_t count);

// Base64 with '.' and '_' for 62 and 63 and no padding, so that the text is
// usable in names (element names, attribute keys). The text stops where the
// standard form would start its padding. Array-new result.
char* Base64EncodeSafe(const void* bytes, uint64_t count);

// Number of bytes a standard Base64 text decodes to: 0 for null, "" or a
// length that is not a multiple of 4; otherwise 3 per group of 4 characters,
// less one for each trailing '='. Characters are not checked here.
uint64_t Base64DecodedLength(const char* text);

// Decodes a standard Base64 text into `buffer` of `bufferSize` bytes.
// Returns the decoded length, or -1 when the text is malformed (a length not
// a multiple of 4, a character outside the alphabet, misplaced padding) or
// the buffer is too small. Nothing is guaranteed about `buffer` after -1.
int64_t Base64Decode(const char* text, void* buffer, uint64_t bufferSize);

// Decodes a standard Base64 text into a new array (freed with array delete)
// and stores its length in `size`. Null, with `size` unchanged, for a null or
// malformed text; "" gives a valid empty array.
unsigned char* Base64Decode(const char* text, uint64_t& size);
unsigned char* Base64Decode(const char* text, uint32_t& size);

} // namespace Velmo::CoreUtilities
