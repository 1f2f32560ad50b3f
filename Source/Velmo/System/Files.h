#pragma once

#include "Velmo/System/FileMatcher.h"

// Tests on files and folders, folder creation and recursive file search.
// All paths are UTF-8; no function keeps state.
namespace Velmo::System
{
// True when something exists at `path` (a link counts by its target).
bool FileExists(const char* path);
// True when `path` names a folder (or a link to one); false for null.
bool IsFolder(const char* path);

// Creates one folder; true when it was created or a folder was already there.
bool CreateFolder(const char* path);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool CreateFolderRecursive(const char* path);

// Depth-first search of `folder` in listing order: each sub-folder is searched
// at once when met; a file matches when `matcher` accepts it or, without a
// matcher, when its name equals `name` byte for byte. A folder reached a
// second time (through a link) is not searched again. On the first match
// `found` receives the file's full path (an array-new text) and the result is
// true; otherwise `found` is null.
bool FindFileRecursive(const char* folder, const char* name, char*& found, IFileMatcher* matcher = nullptr);
} // namespace Velmo::System
