/*
 * Starts a program for a document by building an argument list of at most one entry and handing it
 * to SpawnProgram, whose result is returned unchanged. Null and empty strings both count as not
 * given.
 */
#include "Velmo/System/Shell.h"

#include "Platform/Shell/ShellOpener.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Paths.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Velmo::System
{
namespace
{
// Callers written for a command line quote the document themselves.
std::string Unquoted(const char* document)
{
    const size_t length = std::strlen(document);
    // The length test keeps a lone quote from matching as both ends, where length - 2 would wrap
    // around.
    if (length >= 2 && document[0] == '"' && document[length - 1] == '"')
        return std::string(document + 1, length - 2);
    return document;
}

std::string ContainingFolder(const std::string& document)
{
    std::unique_ptr<char[]> folder(GetFolderPath(document.c_str()));
    Core::CCharString path(folder.get());
    RemoveTrailingBackslashes(path);
    // An empty folder part becomes ".", the current folder.
    return path.IsEmpty() ? std::string(".") : std::string(path.GetCString());
}
} // namespace

bool ShellOpen(const char* document, const char* application)
{
    const bool hasDocument = document != nullptr && *document != '\0';
    std::vector<std::string> arguments;
    if (application != nullptr && *application != '\0')
    {
        // The match is exact and case-sensitive: "Explorer.exe" would be started as a program of
        // that name. Without a document the opener gets no argument.
        if (std::strcmp(application, "explorer.exe") == 0)
        {
            if (hasDocument)
                arguments.push_back(ContainingFolder(Unquoted(document)));
            return Platform::SpawnProgram(Platform::GetShellOpener().c_str(), arguments);
        }
        if (hasDocument)
            arguments.push_back(Unquoted(document));
        return Platform::SpawnProgram(application, arguments);
    }
    if (!hasDocument)
        return false;
    arguments.push_back(Unquoted(document));
    return Platform::SpawnProgram(Platform::GetShellOpener().c_str(), arguments);
}
} // namespace Velmo::System
