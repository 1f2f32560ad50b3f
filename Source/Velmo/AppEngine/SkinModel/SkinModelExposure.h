#pragma once

#include <set>
#include <string>
#include <unordered_set>

namespace Velmo::AppEngine
{

// A set of object names and wildcard patterns that decides whether an object of a given id
// is wanted. An index in brackets counts as "[]" ("bank[3].gain" is wanted when
// "bank[].gain" is), and "[*]" in an exposed name stands for any index.
class ISkinModelExposure
{
public:
    // Adds a name or pattern (a read-only exposure ignores it).
    virtual void Expose(const char* name) {}
    virtual bool IsExposed(const char* name) const = 0;
    // Exposes every name and pattern of this set in `target`, with a leading `prefix` + "."
    // replaced by `replacement` + "." (or removed when `replacement` is null).
    virtual void CopyNames(ISkinModelExposure& target, const char* prefix, const char* replacement) const {}
    virtual ~ISkinModelExposure() = default;
};

// Exact names and patterns. With prefix expansion a name also exposes every path into it:
// the parts before each "." and before each "[". One thread; copyable.
class CSkinModelExposure : public virtual ISkinModelExposure
{
public:
    explicit CSkinModelExposure(int expandPrefixes) : expandPrefixes(expandPrefixes != 0) {}

    void Expose(const char* name) override;
    bool IsExposed(const char* name) const override;
    void CopyNames(ISkinModelExposure& target, const char* prefix, const char* replacement) const override;

    // Stores a name with "*" or "?" as a pattern, any other non-empty name as an exact name.
    void AddNamePattern(const std::string& name);
    bool MatchesName(const std::string& name) const;
    void Clear();
    std::size_t GetNamesCount() const { return names.size(); }
    std::size_t GetPatternsCount() const { return patterns.size(); }

private:
    std::unordered_set<std::string> names;
    std::set<std::string> patterns;
    bool expandPrefixes;
};

} // namespace Velmo::AppEngine
