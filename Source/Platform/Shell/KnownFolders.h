#pragma once

#include <string>

// Known folders of the user and the system, decided here for the whole product, as Linux
// defines them: the home from $HOME (the password database only when HOME is unset), the
// application data folder from $XDG_CONFIG_HOME (else <home>/.config), and the documents
// folder from XDG_DOCUMENTS_DIR of <config>/user-dirs.dirs (else <home>/Documents). A
// process-wide redirection root replaces the home and the system folders alike and ignores
// the environment, so that tests never touch the real home. Thread-safe.
namespace Velmo::Platform
{
enum class EKnownFolder
{
    ProgramFiles,    // "/opt"
    ProgramFilesX86, // "/opt"
    ProgramFiles64,  // "/opt"
    AppData,         // $XDG_CONFIG_HOME, else "<home>/.config"
    Documents,       // the XDG documents folder, else "<home>/Documents"
};

// Redirects every known folder below `root` (home = root, system folders =
// root + their absolute path). Null or "" restores the real folders.
void SetKnownFoldersRoot(const char* root);

// The current redirection root, "" when none.
std::string GetKnownFoldersRoot();

// The user's home folder without trailing '/'; false when neither HOME (absolute) nor the
// password database names one (out is then "").
bool GetUserHomeFolder(std::string& out);

// The folder's path without trailing '/'; with `create` the folder and its
// missing parents are created. False (out "") when the folder cannot be
// found or, with `create`, does not exist afterwards.
bool GetKnownFolderPath(EKnownFolder folder, bool create, std::string& out);
} // namespace Velmo::Platform
