#pragma once

#include <set>
#include <string>
#include <unordered_set>

#include "Velmo/Core/Command.h"

namespace Velmo::AppEngine
{

// A set of object names and wildcard patterns that decides whether an object of a given id
// is wanted. An index in brackets counts as "[]" ("bank[3].gain" is wanted when
// "bank[].gain" is), and "[*]" in an added name stands for any index.
class ISkinModelExposure
{
public:
    // Adds a name or pattern (a read-only exposure ignores it).
    virtual void Add(const char* name) {}
    virtual bool Accepts(const char* name) const = 0;
    // Calls `visitor` once per name, then once per pattern; a name that begins with
    // `prefix` + "." has that part replaced by `replacement` + "." (or removed when
    // `replacement` is null). A null or empty prefix passes every name unchanged.
    virtual void Enumerate(Core::TIArgCommand<const char*>& visitor, const char* prefix,
                           const char* replacement) const
    {
    }
    virtual ~ISkinModelExposure() = default;

    // The same operations under the names most callers use.
    void Expose(const char* name) { Add(name); }
    bool IsExposed(const char* name) const { return Accepts(name); }
};

// Exact names (in hash order) and patterns (sorted). With prefix expansion a name also
// adds every path into it: the parts before each "." and before each "[". One thread;
// copyable.
class CSkinModelExposure : public virtual ISkinModelExposure
{
public:
    explicit CSkinModelExposure(int expandPrefixes) : expandPrefixes(expandPrefixes != 0) {}

    void Add(const char* name) override;
    bool Accepts(const char* name) const override;
    void Enumerate(Core::TIArgCommand<const char*>& visitor, const char* prefix,
                   const char* replacement) const override;

    // Adds every name and pattern of this set to `target`, rewritten as Enumerate does.
    void CopyNames(ISkinModelExposure& target, const char* prefix, const char* replacement) const;

    // Stores a name with "*" or "?" as a pattern, any other name (the empty one too) as an
    // exact name.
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
