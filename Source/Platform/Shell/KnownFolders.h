#pragma once

#include <string>

// Known folders of the user and the system, found without environment
// variables: the home folder comes from the password database. A process-wide
// redirection root replaces the home and the system folders alike, so that
// tests never touch the real home. Thread-safe.
namespace Velmo::Platform
{
enum class EKnownFolder
{
    ProgramFiles,    // "/opt"
    ProgramFilesX86, // "/opt"
    ProgramFiles64,  // "/opt"
    AppData,         // "<home>/.config"
    Documents,       // "<home>/Documents"
};

// Redirects every known folder below `root` (home = root, system folders =
// root + their absolute path). Null or "" restores the real folders.
void SetKnownFoldersRoot(const char* root);

// The current redirection root, "" when none.
std::string GetKnownFoldersRoot();

// The user's home folder without trailing '/'; false when the password
// database has no entry for the user (out is then "").
bool GetUserHomeFolder(std::string& out);

// The folder's path without trailing '/'; with `create` the folder and its
// missing parents are created. False (out "") when the folder cannot be
// found or, with `create`, does not exist afterwards.
bool GetKnownFolderPath(EKnownFolder folder, bool create, std::string& out);
} // namespace Velmo::Platform
