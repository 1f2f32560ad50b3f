#pragma once

namespace Velmo::System
{
// Decides which file a recursive search is looking for.
class IFileMatcher
{
public:
    // True when the file `name` inside `folder` is the one sought.
    virtual bool Match(const char* folder, const char* name) = 0;
    virtual ~IFileMatcher() = default;
};
} // namespace Velmo::System
