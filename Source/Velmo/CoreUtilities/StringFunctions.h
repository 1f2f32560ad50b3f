#pragma once

// Null-safe helpers on NUL-terminated UTF-8 text. Texts returned as char* are
// array-new buffers that the caller frees with array delete. Start positions
// passed to the Find functions are never negative.

namespace Velmo::CoreUtilities
{

// Length of the text; 0 for null.
int StringLength(const char* text);
// True for null or "".
bool IsEmptyString(const char* text);

// Index of the first occurrence of `pattern` at or after `start`; -1 when
// there is none or `start` is not below the length.
int FindString(const char* text, const char* pattern, int start);
// `start` plus the length of the run from `start` holding none of
// `characters`; -1 when `start` is not below the length.
int FindFirstOf(const char* text, const char* characters, int start);
// Non-overlapping occurrences; 0 when either is null or `pattern` is "".
int CountOccurrences(const char* text, const char* pattern);

// Copies at most size - 1 bytes of text and a NUL into buffer (size > 0), never
// cutting a UTF-8 sequence; null copies as "".
void CopyWholeCharacters(const char* text, char* buffer, int size);

// Array-new copy; null for null.
char* DuplicateString(const char* text);

// Parses a decimal number in the "C" locale. Returns the characters consumed
// (0 for null or no number); `out` is written whenever `text` is not null.
int ParseDouble(const char* text, double& out);
// Parses an integer in `base`. Returns the characters consumed (0 for null
// or no number); `out` is written whenever `text` is not null. Values beyond
// the range of int are clamped to it.
int ParseInt(const char* text, int& out, int base);

} // namespace Velmo::CoreUtilities
