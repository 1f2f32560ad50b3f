#pragma once

#include <cstddef>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/TransparentStringHash.h"

namespace Velmo::AppEngine
{

// Which attributes the element handlers of one skin load read, so that an attribute given to
// an element that none of its handlers knows is reported instead of silently ignored.
//
// An element kind (its tag, after definitions) accepts every attribute any of its handlers
// reads, in either pass of the load, for any element of that kind: what its own tables, the
// shared rules, the common attributes, its exposures and scripts read through it. An element
// whose handler walks all of its attributes (a copy kept for later, a custom widget's factory,
// a nested skin's content) accepts whatever it was given. Tags without a handler and template
// uses are not checked, nor elements that fail or that their handler skips (objects the skin
// does not ask for), nor a collection's content (built per item, after the load).
//
// Used by the parser's thread only; not copyable.
class CAttributeUse
{
public:
    // At most this many distinct (tag, attribute) pairs are kept for the report.
    static constexpr std::size_t MaxCandidates = 4096;
    // Names read of one tag kept at most (names made of ids grow with the skin); a tag that
    // reads more is not judged.
    static constexpr std::size_t MaxReadNames = 16384;

    CAttributeUse() = default;
    CAttributeUse(const CAttributeUse&) = delete;
    CAttributeUse& operator=(const CAttributeUse&) = delete;

    // Starts recording (forgetting an earlier record); nothing is recorded until then. Until
    // Judge, elements only add to what their kinds read (the pre-parse pass); from then on
    // the attributes they are given are judged too (the main pass).
    void Begin();
    void Judge() { judging = active; }
    bool IsActive() const { return active; }

    // Names, looked up by a C string without making a string of it: handlers read the same
    // few names of every element, and most reads find the name noted already.
    using CNameSet = std::unordered_set<std::string, Containers::STransparentStringHash, std::equal_to<>>;

    // The set a handler reads: forwards to `source` and notes each name read under `tag`.
    class CRecordingAttributes : public Containers::IConstNamedAttributes
    {
    public:
        CRecordingAttributes(const Containers::IConstNamedAttributes& source, CNameSet& read)
            : source(source), read(read)
        {
        }
        const char* GetValue(const char* name) const override;
        Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
        Containers::IConstValueIterator<const char*>* CreateValuesIterator() const override;
        // A handler walked every attribute (so knows them all).
        bool Walked() const { return walked; }
        // The handler skipped the element (or the part that reads these attributes).
        void LeaveUnchecked() { unchecked = true; }
        bool Unchecked() const { return unchecked; }

    private:
        const Containers::IConstNamedAttributes& source;
        CNameSet& read;
        mutable bool walked = false;
        bool unchecked = false;
    };

    // The names read of `tag`'s elements, for a recording set over one element.
    CNameSet& ReadNames(const char* tag) { return tags[tag]; }
    // One element handled, with the attributes it was `given`, at `file` and `line`. Unless
    // its handlers walked its attributes (in this pass or the one before at the same place),
    // or it failed or was skipped (`judged` false), each attribute is checked against what the
    // tag's handlers read by the end of the load.
    // `definedAs` names the definition the element was written as (empty for none), which
    // the report mentions.
    void Handled(const char* tag, const Containers::IConstNamedAttributes& given, const char* file, int line,
                 bool walked, bool judged, const std::string& definedAs = std::string());
    // Notes a name that the parser itself reads of an element (not through its handler).
    void Accept(const char* tag, const char* name) { tags[tag].insert(name); }

    // One line per (tag, attribute) given and never read: "file line n: unknown attribute
    // 'name' of TAG" (+ " (as DEFINED)"), in the order first given. Ends the recording.
    std::vector<std::string> End();

private:
    struct SCandidate
    {
        std::string tag;
        std::string name;
        std::string file;
        int line;
        std::string definedAs;
    };

    bool active = false;
    bool judging = false;
    // Where elements had their attributes walked: "tag\nfile\nline".
    std::unordered_set<std::string> walkedAt;
    std::unordered_map<std::string, CNameSet> tags;
    std::vector<SCandidate> candidates;
    std::unordered_set<std::string> candidateKeys;
};

// An element's attributes with a few of them replaced or removed, for a reader that takes the
// element's set with adjusted values: every other name is read from the element's own set (so
// a recording set above sees it read). A walk over it walks the element's set.
class CAttributeOverlay : public Containers::IConstNamedAttributes
{
public:
    explicit CAttributeOverlay(const Containers::IConstNamedAttributes& source) : source(source) {}
    CAttributeOverlay(const CAttributeOverlay&) = delete;
    CAttributeOverlay& operator=(const CAttributeOverlay&) = delete;

    void SetValue(const char* name, const char* value);
    void Remove(const char* name);

    const char* GetValue(const char* name) const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateValuesIterator() const override;

private:
    const Containers::IConstNamedAttributes& merged() const;

    const Containers::IConstNamedAttributes& source;
    Containers::CNamedAttributes replaced;
    std::unordered_set<std::string> removed;
    mutable std::unique_ptr<Containers::CNamedAttributes> walk;
};

} // namespace Velmo::AppEngine
