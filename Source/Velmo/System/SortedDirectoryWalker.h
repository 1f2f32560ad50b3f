#pragma once

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/CharString.h"

#include <vector>

namespace Velmo::System
{
// The entries of one folder ("." and ".." included), read completely at
// Begin() and sorted. Mode 1 sorts by base name: the parts before each name's
// last '.' are compared over the shorter of their lengths (a name without '.'
// counts whole), then the shorter part comes first; any other mode compares
// whole names byte by byte. Ties keep the listing order. Not copyable.
class CSortedDirectoryWalker : public Containers::IConstValueIterator<const char*>
{
public:
    CSortedDirectoryWalker(const char* folder, int mode);
    CSortedDirectoryWalker(const CSortedDirectoryWalker&) = delete;
    CSortedDirectoryWalker& operator=(const CSortedDirectoryWalker&) = delete;

    bool IsAtEnd() const override;
    void Stop() override;
    // Lists and sorts the folder again and moves to the first entry.
    void Begin() override;
    void Next() override;
    const char* GetValue() const override;
    bool IsFolder() const;

private:
    struct CEntry
    {
        Core::CCharString name;
        bool isFolder = false;
    };

    Core::CCharString folder;
    int mode;
    std::vector<CEntry> entries;
    size_t current = 0;
};
} // namespace Velmo::System
