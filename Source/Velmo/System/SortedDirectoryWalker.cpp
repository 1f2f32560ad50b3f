/*
 * Lists a folder in sorted order by reading it whole first. Begin copies each name and folder flag
 * from a CDirectoryWalker into entries, sorts them and sets current to the first; the other
 * methods only move or read that index. Changes in the folder show up only after another Begin.
 */
#include "Velmo/System/SortedDirectoryWalker.h"

#include "Velmo/System/DirectoryWalker.h"

#include <algorithm>
#include <cstring>

namespace Velmo::System
{
namespace
{
// Length of the part before the last '.', or the whole length without one.
size_t BaseLength(const char* name, bool& hasDot)
{
    const char* dot = std::strrchr(name, '.');
    hasDot = dot != nullptr;
    return dot ? size_t(dot - name) : std::strlen(name);
}
bool IsBeforeByBaseName(const char* a, const char* b)
{
    bool aHasDot = false;
    bool bHasDot = false;
    const size_t aLength = BaseLength(a, aHasDot);
    const size_t bLength = BaseLength(b, bHasDot);
    // A name without '.' sets no limit of its own.
    size_t limit = std::min(aHasDot ? aLength : size_t(-1), bHasDot ? bLength : size_t(-1));
    // The shorter base sets the limit: for "a.txt" and "ab.txt" it is 1, the names match that far,
    // and the lengths 1 and 2 then put "a.txt" first.
    const int order = limit == size_t(-1) ? std::strcmp(a, b) : std::strncmp(a, b, limit);
    if (order != 0)
        return order < 0;
    return aLength < bLength;
}

bool IsBeforeByName(const char* a, const char* b)
{
    // Plain byte order, so "B" comes before "a".
    return std::strcmp(a, b) < 0;
}
} // namespace

CSortedDirectoryWalker::CSortedDirectoryWalker(const char* folder, int mode) : folder(folder), mode(mode)
{
}

bool CSortedDirectoryWalker::IsAtEnd() const
{
    return current >= entries.size();
}

void CSortedDirectoryWalker::Stop()
{
    current = entries.size();
}

void CSortedDirectoryWalker::Begin()
{
    entries.clear();
    CDirectoryWalker walker(folder.GetCString());
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
        entries.push_back(CEntry{Core::CCharString(walker.GetValue()), walker.IsFolder()});
    const bool byBaseName = mode == 1;
    // Stable, because in mode 1 "a.txt" and "a.wav" tie and then keep the order of the folder
    // walk.
    std::stable_sort(entries.begin(), entries.end(), [byBaseName](const CEntry& a, const CEntry& b) {
        return byBaseName ? IsBeforeByBaseName(a.name.GetCString(), b.name.GetCString())
                          : IsBeforeByName(a.name.GetCString(), b.name.GetCString());
    });
    current = 0;
}

void CSortedDirectoryWalker::Next()
{
    if (current < entries.size())
        ++current;
}

const char* CSortedDirectoryWalker::GetValue() const
{
    // The pointer belongs to the entry, which the next Begin discards; at the end the value is "",
    // not null.
    return current < entries.size() ? entries[current].name.GetCString() : "";
}

bool CSortedDirectoryWalker::IsFolder() const
{
    return current < entries.size() && entries[current].isFolder;
}
} // namespace Velmo::System
