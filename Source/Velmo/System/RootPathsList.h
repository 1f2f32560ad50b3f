#pragma once

#include "Velmo/Core/CharString.h"

#include <vector>

namespace Velmo::CoreUtilities
{
// An ordered list of root folders (normalized, without trailing separator).
// Saved references store a root index and a path relative to that root, so
// that they survive a move of the roots. Not thread-safe; copyable.
class CRootPathsList
{
public:
    // Splits `list` at `separator`, normalizes each piece and appends the
    // non-empty ones (duplicates kept).
    void AddPaths(const char* list, char separator);
    // The root at `index`; an index out of range means 0; null when empty.
    const char* GetRootPath(int index) const;
    bool IsEmpty() const;

    // For a relative `path`: tries the root at `preferredIndex` (when valid),
    // then every other root in order, and takes the first root + path that
    // exists (or the first at all when `mustExist` is false): `path` becomes
    // it and the root's index is returned. -1 with `path` unchanged when the
    // path is absolute or nothing qualifies.
    int ResolvePath(Core::CCharString& path, bool mustExist, int preferredIndex) const;

    // The first root that `path` lies below: `path` becomes relative to it
    // and its index is returned; -1 with `path` unchanged otherwise.
    int FindRootIndex(Core::CCharString& path) const;

private:
    // The preferred index first (when valid), then all others in order.
    std::vector<int> SearchOrder(int preferredIndex) const;

    std::vector<Core::CCharString> roots;
};
} // namespace Velmo::CoreUtilities
