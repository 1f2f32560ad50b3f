#pragma once

// Tests on files and folders, and folder creation.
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
} // namespace Velmo::System
