#pragma once

#include "Velmo/Core/CharString.h"

// Path text. Paths are POSIX paths in UTF-8: '/' is the separator and an
// absolute path starts with it; a '\' (found in stored text written on other
// systems) counts as a separator everywhere and normalization turns it into
// '/'. There are no drive letters and no network (doubled-slash) paths.
//
// Functions on a CCharString modify it; functions returning char* return an
// array-new text that the caller frees with array delete. None of them touches
// the file system, and none keeps state.
namespace Velmo::System
{
// '\' becomes '/', trailing separators go, "." and empty components are
// dropped and each ".." cancels the nearest preceding name. ".." that nothing
// cancels stays; an absolute path keeps its leading '/' and the root stays "/".
void NormalizePath(Core::CCharString& path);

// True when the path starts with a separator.
bool IsAbsolutePath(const char* path);

// Normalizes `path`; an absolute path stays as it is (false); otherwise it is
// put behind the normalized `base` and a separator (true).
bool MakeAbsolutePath(Core::CCharString& path, const char* base);

// Normalizes `path`; when it lies below `root` (compared without ASCII case)
// it becomes the part after the root and its separator (true); otherwise it
// stays normalized (false). An empty root gives false.
bool MakeRelativePath(Core::CCharString& path, const char* root);

// Adds a separator when `path` is not empty and does not end with one, then `name`.
void AppendPathComponent(Core::CCharString& path, const char* name);
// Adds a separator when `path` is not empty and does not end with one.
void EnsureTrailingSeparator(Core::CCharString& path);
// Removes every trailing separator; a path of separators only becomes "/".
void RemoveTrailingBackslashes(Core::CCharString& path);
// Turns every '\' into '/'; returns how many were turned.
int ToForwardSlashes(Core::CCharString& path);

// The parent folder: "/a/b" gives "/a", "/x" gives "/", "../x" gives "..",
// ".." gives "../..", a single name "abc" gives "abc/..", "" and "." give "..".
void GetParentFolder(Core::CCharString& path);

// Inserts `text` before the last '.' of the path; no '.': unchanged.
void InsertBeforeExtension(Core::CCharString& path, const char* text);

// From the last '.' of the whole path to its end, dot included; "" when none.
char* GetFileExtension(const char* path);
// The last non-empty component (trailing separators skipped); null when none.
char* GetFileName(const char* path);
// GetFileName cut before its last '.'; null when there is no name.
char* GetFileNameWithoutExtension(const char* path);
// Everything up to and including the last separator; "" when there is none.
char* GetFolderPath(const char* path);

// In place: each of \ / " * ? < > : | becomes `replacement`.
void ReplaceInvalidFileNameChars(char* name, char replacement);
// In place: each of " * ? < > | becomes `replacement` (separators and ':' stay).
void ReplaceInvalidPathChars(char* path, char replacement);
} // namespace Velmo::System
