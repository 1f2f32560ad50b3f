/*
 * Text attributes are kept as name and value pairs, and the typed readers, the prefix copy and the
 * variable expansion are built on the virtual GetValue and the two iterators, so they work for any
 * implementation of the interface. CNamedAttributes supplies the storage: its map holds bare
 * pointers to array-new copies, which SetValue, Remove and Clear must free by hand. Number readers
 * pass through ReadNumber, which falls back to the words "true" and "false" and then to the
 * caller's value. Operations that write to a set they may also be walking first gather what they
 * need, because a change invalidates the iterators.
 */
#include "Velmo/Containers/NamedAttributes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered_map.hpp>

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Containers {

namespace {

// Null stays null, so an attribute stored without a value remains distinct from one holding an
// empty text. The copy comes from new[] and must be released with delete[].
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

bool TextEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// "true" and "false" stand for 1 and 0 where no number could be read.
template <class N>
N WordOrFallback(const char* text, N fallback)
{
    if (text != nullptr && std::strcmp(text, "true") == 0)
        return 1;
    if (text != nullptr && std::strcmp(text, "false") == 0)
        return 0;
    return fallback;
}

// Decimal integer from the start of the text, saturated to the 32-bit range. Returns the end
// of the characters taken (== text when none).
const char* ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    // The fixed locale keeps parsing independent of the process locale. Base 10 stops at the x of
    // "0x10" and gives 0, while "3000000000" fits long long and is then clamped to 2147483647.
    const long long value = strtoll_l(text, &end, 10, CoreUtilities::GetCLocale());
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return end;
}

const char* ParseDouble(const char* text, double& out)
{
    char* end = nullptr;
    // strtod also takes exponents, hexadecimal, "inf" and "nan", so a reader can return a value
    // that is not finite.
    out = strtod_l(text, &end, CoreUtilities::GetCLocale());
    return end;
}

// The parser reports how far it got, and that decides whether its number counts. "12px" gives 12
// when not strict; in strict mode the end stops at p, so the fallback is returned. The words are
// tried in both modes, so a strict read of "true" gives 1.
template <class N, class Parse>
N ReadNumber(const char* text, N fallback, bool strict, Parse parse)
{
    if (text == nullptr)
        return fallback;
    N value{};
    const char* end = parse(text, value);
    // An empty text leaves `end` on the terminator, which would pass the strict end test and yield
    // 0; the check of the first character sends it to the fallback instead.
    const bool taken = strict ? (text[0] != 0 && *end == 0) : end != text;
    return taken ? value : WordOrFallback(text, fallback);
}

} // namespace

// --- readers ---------------------------------------------------------------------------

bool IConstNamedAttributes::AttributeEquals(const char* name, const char* value) const
{
    return TextEquals(GetValue(name), value);
}

// A missing attribute or another word such as "yes" makes both this and IsFalse return false, so
// one is not the negation of the other.
bool IConstNamedAttributes::IsTrue(const char* name) const
{
    const char* text = GetValue(name);
    return text != nullptr && (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
}

bool IConstNamedAttributes::IsFalse(const char* name) const
{
    const char* text = GetValue(name);
    return text != nullptr && (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0);
}

int IConstNamedAttributes::GetInt(const char* name, int fallback) const
{
    return ReadNumber(GetValue(name), fallback, false, ParseInt);
}

double IConstNamedAttributes::GetDouble(const char* name, double fallback) const
{
    return ReadNumber(GetValue(name), fallback, false, ParseDouble);
}

float IConstNamedAttributes::GetFloat(const char* name, float fallback) const
{
    return static_cast<float>(GetDouble(name, fallback));
}

double IConstNamedAttributes::GetDoubleStrict(const char* name, double fallback) const
{
    return ReadNumber(GetValue(name), fallback, true, ParseDouble);
}

Core::CColor IConstNamedAttributes::GetColor(const char* name, const Core::CColor& fallback) const
{
    const char* text = GetValue(name);
    if (text == nullptr || std::strchr(text, '#') == nullptr)
        return fallback;
    // "#FF8000" gives 0xFF8000, thus red 255, green 128 and blue 0. The casts keep the low eight
    // bits of each shift, so digits beyond the last six have no effect; a text without hexadecimal
    // digits after its first character gives black, not the fallback.
    const unsigned long long rgb = strtoull_l(text + 1, nullptr, 16, CoreUtilities::GetCLocale());
    return Core::CColor(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                        static_cast<unsigned char>(rgb));
}

char* IConstNamedAttributes::GetPath(const char* name, const char* baseFolder) const
{
    const char* text = GetValue(name);
    if (text == nullptr)
        return nullptr;
    Core::CCharString path(text);
    System::NormalizePath(path);
    if (!System::IsAbsolutePath(path.GetCString()))
    {
        System::MakeAbsolutePath(path, baseFolder != nullptr ? baseFolder : "");
        // Joining with the base folder builds a new text, so it is normalized again.
        System::NormalizePath(path);
    }
    return path.Duplicate();
}

void IConstNamedAttributes::CopyWithPrefix(INamedAttributes& target, const char* prefix) const
{
    if (static_cast<const IConstNamedAttributes*>(&target) == this)
    {
        // Adding to the set being walked would invalidate the walk: copy from a snapshot.
        const CNamedAttributes snapshot(*this);
        // The snapshot is another object, so this call takes the ordinary path below and the
        // recursion ends after one level.
        snapshot.CopyWithPrefix(target, prefix);
        return;
    }
    std::unique_ptr<IConstValueIterator<const char*>> names(CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(CreateValuesIterator());
    if (!names || !values)
        return;
    // With the prefix "font.", "font.size" is set as "size". A name equal to the prefix becomes
    // empty, which CNamedAttributes::SetValue does not add.
    const std::size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
    {
        const char* attributeName = names->GetValue();
        if (prefixLength == 0)
            target.SetValue(attributeName, values->GetValue());
        else if (attributeName != nullptr && std::strncmp(attributeName, prefix, prefixLength) == 0)
            target.SetValue(attributeName + prefixLength, values->GetValue());
    }
}

bool IConstNamedAttributes::ReplaceVariables(Core::TNCDynamicVector<char, Core::CExpGrowthStrategy>& text,
                                             char delimiter) const
{
    // The view points into the buffer of `text`, so `text` may only be assigned once the scan and
    // the final append are over.
    const std::string_view source(text.GetCString(), static_cast<std::size_t>(text.GetLength()));
    std::size_t open = source.find(delimiter);
    if (open == std::string_view::npos)
        return false;
    std::string output;
    std::string name;
    std::size_t copied = 0;
    bool replaced = false;
    while (open != std::string_view::npos)
    {
        const std::size_t close = source.find(delimiter, open + 1);
        if (close != std::string_view::npos)
        {
            name.assign(source.substr(open + 1, close - open - 1));
            if (const char* value = GetValue(name.c_str()))
            {
                // After a replacement `copied` is one past `open`, since the closing delimiter is
                // tried again as an opening one. With X=1 and b=2, "%X%b%" gives "12": at the
                // second match `copied` is 3 and `open` is 2, and without this test the unsigned
                // difference would wrap.
                if (copied < open)
                    output.append(source.substr(copied, open - copied));
                output.append(value);
                replaced = true;
                copied = close + 1;
            }
        }
        // The closing delimiter opens the next candidate, found or not.
        open = close;
    }
    if (!replaced)
        return false;
    if (copied < source.size())
        output.append(source.substr(copied));
    text.Assign(output.c_str(), true);
    return true;
}

// When `attributes` is this same set, each expansion still reads the old values: with A="%B%",
// B="%C%" and C="x", A becomes "%C%" and B becomes "x", whatever the walking order.
bool IConstNamedAttributes::ReplaceVariablesInAttributes(INamedAttributes& attributes, char delimiter) const
{
    // Setting a value may invalidate the walk over the set: expand everything first, then set.
    std::vector<std::pair<Core::CCharString, Core::CCharString>> expanded;
    {
        std::unique_ptr<IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
        std::unique_ptr<IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
        if (!names || !values)
            return false;
        Core::CCharString text;
        for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
        {
            text = values->GetValue();
            if (ReplaceVariables(text, delimiter))
                expanded.emplace_back(Core::CCharString(names->GetValue()), text);
        }
    }
    for (const auto& [name, value] : expanded)
        attributes.SetValue(name.GetCString(), value.GetCString());
    return !expanded.empty();
}

// --- CNamedAttributes ------------------------------------------------------------------

struct CNamedAttributes::Map : boost::unordered_map<const char*, char*, Runtime::CTextHash, Runtime::CTextEqual>
{
    using unordered_map::unordered_map;
};

CNamedAttributes::CNamedAttributes() : m_attributes(std::make_unique<Map>(16))
{
    m_attributes->max_load_factor(1.0f);
}

// Delegating to the default constructor completes the object before copying starts, so if CopyFrom
// throws, the destructor runs and frees the texts already stored.
CNamedAttributes::CNamedAttributes(const IConstNamedAttributes& source) : CNamedAttributes()
{
    CopyFrom(source);
}

CNamedAttributes::CNamedAttributes(const CNamedAttributes& source) : CNamedAttributes()
{
    CopyFrom(source);
}

CNamedAttributes& CNamedAttributes::operator=(const IConstNamedAttributes& source)
{
    // Clearing first would empty the source too if it were this set.
    if (&source != static_cast<const IConstNamedAttributes*>(this))
    {
        Clear();
        CopyFrom(source);
    }
    return *this;
}

// Needed beside the interface overload, because the implicit copy assignment would be deleted on
// account of the unique_ptr member.
CNamedAttributes& CNamedAttributes::operator=(const CNamedAttributes& source)
{
    return *this = static_cast<const IConstNamedAttributes&>(source);
}

CNamedAttributes::~CNamedAttributes()
{
    Clear();
}

void CNamedAttributes::CopyFrom(const IConstNamedAttributes& source)
{
    std::unique_ptr<IConstValueIterator<const char*>> names(source.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(source.CreateValuesIterator());
    if (!names || !values)
        return;
    for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
        SetValue(names->GetValue(), values->GetValue());
}

// Null means either no such name or a name stored with a null value; the iterators can tell the
// two apart.
const char* CNamedAttributes::GetValue(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    auto found = m_attributes->find(name);
    return found != m_attributes->end() ? found->second : nullptr;
}

// Both iterators walk the same map in the same order, which is what pairs names with values. They
// hand out the stored pointers, not copies.
IConstValueIterator<const char*>* CNamedAttributes::CreateNamesIterator() const
{
    return new TStdConstValueIterator<Map, CFirstAdapt, const char*>(*m_attributes);
}

IConstValueIterator<const char*>* CNamedAttributes::CreateValuesIterator() const
{
    return new TStdConstValueIterator<Map, CSecondAdapt, const char*>(*m_attributes);
}

void CNamedAttributes::SetValue(const char* name, const char* value)
{
    if (name == nullptr)
        return;
    auto found = m_attributes->find(name);
    if (found != m_attributes->end())
    {
        // Copy first: `value` may be the very text being replaced.
        char* copy = CopyText(value);
        delete[] found->second;
        found->second = copy;
        return;
    }
    // Tested after the lookup, and enough to keep an empty name out of the map, since entries are
    // added only below.
    if (name[0] == 0)
        return;
    // The map keeps only the pointers, so the name is copied as well; a replacement above keeps
    // the existing key.
    m_attributes->emplace(CopyText(name), CopyText(value));
}

void CNamedAttributes::Remove(const char* name)
{
    if (name == nullptr)
        return;
    auto found = m_attributes->find(name);
    if (found == m_attributes->end())
        return;
    // Both pointers are saved before the entry goes, and freed after it, so the map never holds a
    // key whose memory is gone. `name` may be the stored key itself, as it is not read after the
    // lookup.
    const char* key = found->first;
    char* value = found->second;
    m_attributes->erase(found);
    delete[] key;
    delete[] value;
}

void CNamedAttributes::Clear()
{
    // Destroying map entries does not free the texts they point to, so both arrays of each pair
    // are released before the entries are dropped.
    for (auto& [name, value] : *m_attributes)
    {
        delete[] name;
        delete[] value;
    }
    m_attributes->clear();
}

int CNamedAttributes::GetCount() const
{
    return static_cast<int>(m_attributes->size());
}

} // namespace Velmo::Containers
