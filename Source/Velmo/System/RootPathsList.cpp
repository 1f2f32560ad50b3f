/*
 * Maps between full paths and pairs of root index and relative path. AddPaths fills the list;
 * ResolvePath joins a relative path to the roots in the order given by SearchOrder, and
 * FindRootIndex goes the other way. An index is a position in the vector, and roots are only
 * appended here, so indexes given out earlier stay right.
 */
#include "Velmo/System/RootPathsList.h"

#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

#include <cstring>

namespace Velmo::CoreUtilities
{
void CRootPathsList::AddPaths(const char* list, char separator)
{
    if (list == nullptr)
        return;
    for (const char* start = list;;)
    {
        // With separator ':' the list "/a::/b" is cut into "/a", an empty piece and "/b".
        const char* end = std::strchr(start, separator);
        if (separator == '\0' || end == nullptr)
            end = start + std::strlen(start);
        Core::CCharString piece;
        piece.Append(start, int(end - start));
        System::NormalizePath(piece);
        if (!piece.IsEmpty())
            roots.push_back(piece);
        if (*end == '\0')
            break;
        start = end + 1;
    }
}

const char* CRootPathsList::GetRootPath(int index) const
{
    if (roots.empty())
        return nullptr;
    if (index < 0 || size_t(index) >= roots.size())
        index = 0;
    // Points into a stored string; a later AddPaths may move the elements, so do not keep it
    // across one.
    return roots[size_t(index)].GetCString();
}

bool CRootPathsList::IsEmpty() const
{
    return roots.empty();
}

// With three roots, preferredIndex 2 gives 2, 0, 1, while 3 or -1 gives 0, 1, 2.
std::vector<int> CRootPathsList::SearchOrder(int preferredIndex) const
{
    std::vector<int> order;
    const int count = int(roots.size());
    const bool preferred = preferredIndex >= 0 && preferredIndex < count;
    if (preferred)
        order.push_back(preferredIndex);
    for (int i = 0; i < count; ++i)
        if (!preferred || i != preferredIndex)
            order.push_back(i);
    return order;
}

int CRootPathsList::ResolvePath(Core::CCharString& path, bool mustExist, int preferredIndex) const
{
    if (System::IsAbsolutePath(path.GetCString()))
        return -1;
    for (int index : SearchOrder(preferredIndex))
    {
        // Works on a copy, so that a root that fails leaves path as it was for the next.
        Core::CCharString candidate(path);
        System::MakeAbsolutePath(candidate, roots[size_t(index)].GetCString());
        if (!mustExist || System::FileExists(candidate.GetCString()))
        {
            path = candidate;
            return index;
        }
    }
    return -1;
}

int CRootPathsList::FindRootIndex(Core::CCharString& path) const
{
    for (size_t i = 0; i < roots.size(); ++i)
    {
        Core::CCharString relative(path);
        if (System::MakeRelativePath(relative, roots[i].GetCString()))
        {
            path = relative;
            return int(i);
        }
    }
    return -1;
}
} // namespace Velmo::CoreUtilities
