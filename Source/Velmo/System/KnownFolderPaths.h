#pragma once

// Known folders of the user and the system, and the plug-in's data folders.
// Known folders come from the platform layer (which a setting can redirect);
// each query creates the folder when it is missing. Every function hands out
// an array-new text in `out` (also on failure, then "") that the caller frees
// with array delete.
namespace Velmo::System
{
// Known folders; true on success. The buffer holds at least 260 bytes.
bool GetProgramFilesFolder(char*& out);
bool GetProgramFilesX86Folder(char*& out);
bool GetProgramFiles64Folder(char*& out);
bool GetAppDataFolder(char*& out);
bool GetDocumentsFolder(char*& out);

// The folder beside the module holding this code, named after the module's
// file name without extension followed by " data" ("/opt/x/QXGainhall data"
// for "/opt/x/QXGainhall.so"). False when the module's path is unknown.
bool GetModuleDataFolderPath(char*& out);

// `base`, then `sub` (when not empty) and `leaf` (when not empty) appended as
// path components. With `create` each level is created as the path grows;
// false when a level could not be created or `base` is empty.
bool BuildFolderPath(const char* base, const char* sub, const char* leaf, char*& out, bool create);

// BuildFolderPath below the application data folder: `sub`, then the module's
// file name without extension.
bool GetUserAppDataFolderPath(const char* sub, char*& out, bool create);
// BuildFolderPath below the documents folder: `sub`, then the module's file
// name without extension.
bool GetUserDocumentsFolderPath(const char* sub, char*& out, bool create);
// BuildFolderPath below the documents folder: `sub`, then `leaf` (the plug-in
// passes its maker's name and its product name).
bool GetDocumentsSubfolderPath(const char* sub, const char* leaf, char*& out, bool create);
} // namespace Velmo::System
