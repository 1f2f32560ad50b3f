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
// Two nulls are equal, one null is unequal, otherwise byte-wise equality.
bool StringsEqual(const char* a, const char* b);
// Number of leading characters both texts share; 0 when either is null or the first is "".
int CommonPrefixLength(const char* first, const char* second);

// Index of the first occurrence of `pattern` at or after `start`; -1 when
// there is none or `start` is not below the length.
int FindString(const char* text, const char* pattern, int start);
// First index >= start holding `character`, the NUL position included; -1 when none.
int FindChar(const char* text, char character, int start);
// Last index holding `character` at or below min(length, maxIndex), or at or
// below the length (the NUL) when maxIndex <= 0; -1 when none.
int ReverseFindChar(const char* text, char character, int maxIndex);
// `start` plus the length of the run from `start` holding none of
// `characters`; -1 when `start` is not below the length.
int FindFirstOf(const char* text, const char* characters, int start);
// Non-overlapping occurrences; 0 when either is null or `pattern` is "".
int CountOccurrences(const char* text, const char* pattern);
// True when `token` is a whole item of the `separator`-separated `list`.
bool ContainsToken(const char* token, const char* list, char separator);

// Copies at most size - 1 bytes of text and a NUL into buffer (size > 0), never
// cutting a UTF-8 sequence; null copies as "".
void CopyWholeCharacters(const char* text, char* buffer, int size);

// Array-new copy; null for null.
char* DuplicateString(const char* text);
// Replaces `target` by a copy of `text` (null for null) and frees the old
// text; nothing happens when `text` is the very pointer already held.
void ReplaceHeapString(char*& target, const char* text);
// Upper-cases in place with the "C" locale's rules; null is left alone.
void MakeUpper(char* text);
// Upper-cases the first character in place; null and "" are left alone.
void CapitalizeFirst(char* text);

// Parses a decimal number in the "C" locale. Returns the characters consumed
// (0 for null or no number); `out` is written whenever `text` is not null.
int ParseDouble(const char* text, double& out);
// Parses an integer in `base`. Returns the characters consumed (0 for null
// or no number); `out` is written whenever `text` is not null. Values beyond
// the range of int are clamped to it.
int ParseInt(const char* text, int& out, int base);

} // namespace Velmo::CoreUtilities
