/*
 * Finds attributes that were given to skin elements but that no handler of the same tag read, and
 * provides a set with adjusted values for readers. Reads go through a recording set, which adds
 * names to its tag's set; Handled collects the given attributes as candidates, and End compares
 * the two only once the load is over, so a read that comes late still counts. Begin and End clear
 * the tags' sets, so a recording set must not be used past either.
 */
#include "Velmo/AppEngine/Parser/AttributeUse.h"

#include <cstring>
#include <memory>

#include "Velmo/AppEngine/Parser/AttributeWalk.h"

namespace Velmo::AppEngine
{

const char* CAttributeUse::CRecordingAttributes::GetValue(const char* name) const
{
    // The name is noted even when the element lacks it, since asking shows that the handler knows
    // it. The lookup by view avoids building a string for names already noted.
    if (name != nullptr && read.size() < MaxReadNames && read.find(std::string_view(name)) == read.end())
        read.emplace(name);
    return source.GetValue(name);
}

Containers::IConstValueIterator<const char*>* CAttributeUse::CRecordingAttributes::CreateNamesIterator() const
{
    walked = true;
    return source.CreateNamesIterator();
}

Containers::IConstValueIterator<const char*>* CAttributeUse::CRecordingAttributes::CreateValuesIterator() const
{
    walked = true;
    return source.CreateValuesIterator();
}

void CAttributeUse::Begin()
{
    walkedAt.clear();
    judging = false;
    tags.clear();
    candidates.clear();
    candidateKeys.clear();
    active = true;
}

void CAttributeUse::Handled(const char* tag, const Containers::IConstNamedAttributes& given, const char* file,
                            int line, bool walked, bool judged, const std::string& definedAs)
{
    // The place identifies an element across both passes, for example "TEXT\nmain.xml\n12".
    // Newlines keep the three parts from running together.
    std::string place = std::string(tag) + '\n' + (file != nullptr ? file : "") + '\n' + std::to_string(line);
    if (walked)
    {
        // An element whose attributes were kept whole (a copy read later) knows them all, in
        // this pass and the next.
        if (walkedAt.size() < MaxCandidates)
            walkedAt.insert(std::move(place));
        return;
    }
    // Before Judge only walked places are kept. An element that is not judged adds no candidates,
    // yet the names its handlers read still count for its tag.
    if (!judging || !judged || walkedAt.count(place) != 0)
        return;
    ForEachAttribute(given, [&](const char* name, const char*) {
        // A defined element's base type is the parser's own attribute.
        if (candidates.size() >= MaxCandidates || std::strcmp(name, "base_type") == 0)
            return;
        std::string key = std::string(tag) + '\n' + name;
        // The first element to give an attribute supplies the file, line and definition that are
        // reported; later ones with the same tag and name are dropped.
        if (candidateKeys.insert(std::move(key)).second)
            candidates.push_back({tag, name, file != nullptr ? file : "", line, definedAs});
    });
}

std::vector<std::string> CAttributeUse::End()
{
    std::vector<std::string> lines;
    for (const SCandidate& candidate : candidates)
    {
        const auto found = tags.find(candidate.tag);
        // A full set may have missed names, so its tag is not reported. A tag with no set had
        // nothing read, and all its candidates are.
        if (found != tags.end() && (found->second.count(candidate.name) != 0 || found->second.size() >= MaxReadNames))
            continue;
        std::string line;
        if (!candidate.file.empty())
            line = candidate.file + " ";
        line += "line " + std::to_string(candidate.line) + ": unknown attribute '" + candidate.name + "' of " +
                candidate.tag;
        if (!candidate.definedAs.empty())
            line += " (as " + candidate.definedAs + ")";
        lines.push_back(std::move(line));
    }
    tags.clear();
    candidates.clear();
    candidateKeys.clear();
    walkedAt.clear();
    active = false;
    judging = false;
    return lines;
}

// The name must not be null, because it becomes a std::string. Dropping the merged set makes the
// next walk see the change, so finish any walk before calling this or Remove.
void CAttributeOverlay::SetValue(const char* name, const char* value)
{
    removed.erase(name);
    replaced.SetValue(name, value);
    walk.reset();
}

void CAttributeOverlay::Remove(const char* name)
{
    replaced.Remove(name);
    removed.insert(name);
    walk.reset();
}

const char* CAttributeOverlay::GetValue(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Replaced and removed names are answered here without asking the source, so a recording set
    // used as the source does not note them.
    if (const char* value = replaced.GetValue(name))
        return value;
    if (removed.count(name) != 0)
        return nullptr;
    return source.GetValue(name);
}

// Built on the first walk and kept until the next change, so the name and value iterators run over
// the same set and stay in step.
const Containers::IConstNamedAttributes& CAttributeOverlay::merged() const
{
    if (!walk)
    {
        walk = std::make_unique<Containers::CNamedAttributes>(source);
        for (const std::string& name : removed)
            walk->Remove(name.c_str());
        walk->CopyFrom(replaced);
    }
    return *walk;
}

Containers::IConstValueIterator<const char*>* CAttributeOverlay::CreateNamesIterator() const
{
    return merged().CreateNamesIterator();
}

Containers::IConstValueIterator<const char*>* CAttributeOverlay::CreateValuesIterator() const
{
    return merged().CreateValuesIterator();
}

} // namespace Velmo::AppEngine
