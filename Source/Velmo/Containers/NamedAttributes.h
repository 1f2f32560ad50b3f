#pragma once

#include <memory>
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Core/TextHash.h"

namespace Velmo::Containers {

class INamedAttributes;

// A set of text values keyed by text names, like the attributes of an XML element. Names
// are case-sensitive. The typed readers turn a value into a number, colour or path and fall
// back to the caller's value when the text does not give one.
class IConstNamedAttributes
{
public:
    // The value of `name`, or null; owned by the set and valid until the set changes.
    virtual const char* GetValue(const char* name) const = 0;
    // New iterators (owned by the caller) over the names and over the values; walked in step,
    // the n-th value belongs to the n-th name while the set does not change.
    virtual IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    virtual IConstValueIterator<const char*>* CreateValuesIterator() const = 0;
    virtual ~IConstNamedAttributes() = default;

    // Both null, or both texts equal byte for byte.
    bool AttributeEquals(const char* name, const char* value) const;
    // Exactly "true" or "1".
    bool IsTrue(const char* name) const;
    // Exactly "false" or "0".
    bool IsFalse(const char* name) const;
    // The decimal number at the start of the text ("12px" gives 12); otherwise "true" gives
    // 1, "false" 0 and anything else, a missing attribute included, `fallback`.
    int GetInt(const char* name, int fallback) const;
    // As GetInt with a real number in the "C" locale (the decimal separator is a point).
    double GetDouble(const char* name, double fallback) const;
    float GetFloat(const char* name, float fallback) const;
    // As GetDouble, but the whole non-empty text must be the number.
    double GetDoubleStrict(const char* name, double fallback) const;
    // A text containing '#': the characters after its first one in hexadecimal, red in bits
    // 16 to 23, green 8 to 15, blue 0 to 7. Otherwise `fallback`.
    Core::CColor GetColor(const char* name, const Core::CColor& fallback) const;
    // The value as a normalized path, made absolute against `baseFolder` when relative; an
    // array-new text the caller frees with delete[], or null when the attribute is missing.
    char* GetPath(const char* name, const char* baseFolder) const;
    // Copies into `target` every attribute whose name starts with `prefix`, under the name
    // without the prefix; every attribute when `prefix` is null or empty.
    void CopyWithPrefix(INamedAttributes& target, const char* prefix) const;

    // Replaces in `text` every reference, a name between two `delimiter`s, by the value of
    // that name in this set, in one pass. The closing delimiter of a candidate opens the next
    // one; names without a value keep their delimiters and text. True when a reference was
    // replaced (text is untouched otherwise).
    bool ReplaceVariables(Core::TNCDynamicVector<char, Core::CExpGrowthStrategy>& text, char delimiter) const;
    // ReplaceVariables on every value of `attributes`; each value that changed is set again.
    // True when any value was set.
    bool ReplaceVariablesInAttributes(INamedAttributes& attributes, char delimiter) const;
};

class INamedAttributes : public virtual IConstNamedAttributes
{
public:
    // Stores a copy of `value` (which may be null) under `name`; a null or empty name adds
    // nothing.
    virtual void SetValue(const char* name, const char* value) = 0;
    virtual void Remove(const char* name) = 0;
    virtual void Clear() = 0;
};

// The in-memory attribute set: a hash map of owned copies of names and values. Iteration
// order is the map's. Used by one thread at a time.
class CNamedAttributes : public virtual INamedAttributes, public virtual IConstNamedAttributes
{
public:
    CNamedAttributes();
    explicit CNamedAttributes(const IConstNamedAttributes& source);
    CNamedAttributes(const CNamedAttributes& source);
    CNamedAttributes& operator=(const IConstNamedAttributes& source);
    CNamedAttributes& operator=(const CNamedAttributes& source);
    ~CNamedAttributes() override;

    const char* GetValue(const char* name) const override;
    IConstValueIterator<const char*>* CreateNamesIterator() const override;
    IConstValueIterator<const char*>* CreateValuesIterator() const override;
    void SetValue(const char* name, const char* value) override;
    void Remove(const char* name) override;
    void Clear() override;

    virtual int GetCount() const;

    // Sets every pair of `source`; pairs of the same name are replaced.
    void CopyFrom(const IConstNamedAttributes& source);

private:
    // The map lives in the source file so that its header stays out of every includer.
    struct Map;

    std::unique_ptr<Map> m_attributes;
};

} // namespace Velmo::Containers
