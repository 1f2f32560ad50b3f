#pragma once

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/CharString.h"

#include <dirent.h>
#include <string>

namespace Velmo::System
{
// Lists the entries of one folder in the order the file system returns them,
// "." and ".." and hidden entries included (callers skip "." and ".."). A
// walker is at its end until Begin(); it belongs to one thread. Not copyable.
class CDirectoryWalker : public Containers::IConstValueIterator<const char*>
{
public:
    explicit CDirectoryWalker(const char* folder);
    ~CDirectoryWalker() override;
    CDirectoryWalker(const CDirectoryWalker&) = delete;
    CDirectoryWalker& operator=(const CDirectoryWalker&) = delete;

    // True when no listing is open (before Begin, after the last entry, after Stop).
    bool IsAtEnd() const override;
    void Stop() override;
    // Closes any open listing and opens the folder at its first entry.
    void Begin() override;
    // Moves to the next entry; closes the listing after the last one.
    void Next() override;
    // The current entry's name.
    const char* GetValue() const override;
    // Whether the current entry is a folder (a link to a folder counts as one).
    bool IsFolder() const;

private:
    void Close();
    void ReadEntry();

    Core::CCharString folder;
    DIR* findHandle = nullptr;
    // The current entry: readdir's record is only valid until the next call.
    std::string entryName;
    unsigned char entryType = DT_UNKNOWN;
};
} // namespace Velmo::System
