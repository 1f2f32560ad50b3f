/*
 * Keeps exact names and wildcard patterns in two sets and answers whether an id matches one of
 * them. Add turns "[*]" into "[]" and files the text, with prefix expansion also the paths leading
 * to it; Accepts strips the indexes from the id it is asked about, so both sides meet in the same
 * "[]" form. Enumerate walks copies of both sets, and CopyNames feeds that walk into the Add of
 * another exposure, which applies its own rules.
 */
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

#include <vector>

#include "Velmo/CoreUtilities/Wildcard.h"

namespace Velmo::AppEngine
{

namespace
{

bool IsPattern(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// "a[3].b[x]" gives "a[].b[]"; a "[" without "]" after it keeps the rest unchanged.
std::string StripIndexes(const std::string& name)
{
    std::string stripped;
    std::size_t position = 0;
    while (position < name.size())
    {
        const std::size_t open = name.find('[', position);
        if (open == std::string::npos)
            break;
        const std::size_t close = name.find(']', open + 1);
        if (close == std::string::npos)
            break;
        stripped.append(name, position, open + 1 - position);
        // The "]" is not skipped but starts the next piece: "a[3].b[x]" is copied as "a[", "].b["
        // and "]".
        position = close;
    }
    stripped.append(name, position, std::string::npos);
    return stripped;
}

} // namespace

void CSkinModelExposure::AddNamePattern(const std::string& name)
{
    if (IsPattern(name))
        patterns.insert(name);
    else if (!name.empty())
        names.insert(name); // "a;;b" names a and b only
}

bool CSkinModelExposure::MatchesName(const std::string& name) const
{
    if (names.count(name) != 0)
        return true;
    // Patterns are tried one by one until the first hit, so a miss costs a pass over the whole
    // set.
    for (const std::string& pattern : patterns)
        if (CoreUtilities::WildcardMatch(name.c_str(), pattern.c_str(), true, 0))
            return true;
    return false;
}

void CSkinModelExposure::Add(const char* name)
{
    if (name == nullptr)
        return;
    std::string work(name);
    // This must come before AddNamePattern, where the "*" would make the name a pattern:
    // "bank[*].gain" becomes the exact name "bank[].gain". The search resumes just past the new
    // "[]".
    for (std::size_t found = work.find("[*]"); found != std::string::npos; found = work.find("[*]", found + 2))
        work.replace(found, 3, "[]");
    if (!expandPrefixes)
    {
        AddNamePattern(work);
        return;
    }
    // Every prefix ending right before a ".", then the whole name.
    std::string accumulator;
    std::size_t start = 0;
    while (true)
    {
        // For "a.b[].c" this loop adds "a", "a.b[]" and "a.b[].c"; the loop over "[" below adds
        // "a.b".
        const std::size_t dot = work.find('.', start);
        accumulator.append(work, start, dot == std::string::npos ? std::string::npos : dot - start);
        AddNamePattern(accumulator);
        if (dot == std::string::npos)
            break;
        accumulator += '.';
        start = dot + 1;
    }
    // Every prefix ending right before a "[".
    for (std::size_t open = work.find('['); open != std::string::npos; open = work.find('[', open + 1))
        AddNamePattern(work.substr(0, open));
}

bool CSkinModelExposure::Accepts(const char* name) const
{
    if (name == nullptr)
        return false;
    const std::string text(name);
    if (text.find('[') != std::string::npos)
    {
        const std::string stripped = StripIndexes(text);
        if (stripped != text && MatchesName(stripped))
            return true;
    }
    // The unstripped id is tried too, so a name added with a fixed index, such as "bank[3]",
    // accepts that index alone.
    return MatchesName(text);
}

void CSkinModelExposure::Enumerate(Core::TIArgCommand<const char*>& visitor, const char* prefix,
                                   const char* replacement) const
{
    // The added "." keeps prefix "bank" from matching "bank2.gain"; the bare name "bank" passes
    // unchanged as well.
    const std::string prefixText = prefix == nullptr || prefix[0] == 0 ? std::string() : std::string(prefix) + ".";
    auto visit = [&](const std::string& name) {
        if (prefixText.empty() || name.compare(0, prefixText.size(), prefixText) != 0)
        {
            visitor.Execute(name.c_str());
            return;
        }
        const std::string rest = name.substr(prefixText.size());
        // The joined text is a temporary that lives only until Execute returns, so a visitor that
        // keeps the name must copy it.
        visitor.Execute(replacement == nullptr ? rest.c_str() : (std::string(replacement) + "." + rest).c_str());
    };
    // Copies first: a visitor may add to this very set.
    const std::vector<std::string> exact(names.begin(), names.end());
    const std::vector<std::string> sorted(patterns.begin(), patterns.end());
    for (const std::string& name : exact)
        visit(name);
    for (const std::string& pattern : sorted)
        visit(pattern);
}

namespace
{

class CAddTo : public Core::TIArgCommand<const char*>
{
public:
    explicit CAddTo(ISkinModelExposure& target) : target(target) {}
    void Execute(const char* name) override { target.Add(name); }

private:
    ISkinModelExposure& target;
};

} // namespace

void CSkinModelExposure::CopyNames(ISkinModelExposure& target, const char* prefix, const char* replacement) const
{
    CAddTo add(target);
    Enumerate(add, prefix, replacement);
}

void CSkinModelExposure::Clear()
{
    // The prefix expansion setting survives, so names added afterwards are expanded as before.
    names.clear();
    patterns.clear();
}

} // namespace Velmo::AppEngine
