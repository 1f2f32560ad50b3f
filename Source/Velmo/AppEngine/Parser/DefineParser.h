#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/NamedAttributesSerializer.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

// Makes an attribute set serializable in the form of the named-attributes serializer. The
// set is not owned.
class CSerializableNamedAttributes : public virtual Serialization::ISerializable
{
public:
    explicit CSerializableNamedAttributes(Containers::CNamedAttributes& attributes)
        : serializer(attributes), deserializer(attributes)
    {
    }
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return serializer.Serialize(stream); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        return deserializer.DeSerialize(stream);
    }

private:
    Serialization::CNamedAttributesSerializer serializer;
    Serialization::CNamedAttributesDeSerializer deserializer;
};

// Serialized tables read at most this many items (a hostile count cannot keep a reader busy).
inline constexpr int MaxSerializedItems = 1000000;

// The table of DEFINE definitions: a new element name standing for a base element type
// with default attributes ("base_type" included). One thread; not copyable (MergeFrom
// copies definitions).
//
// Serialized as "itemsCount" and "item0", "item1" ... each with the "name" and the attribute
// set as "value". Reading adds the definitions whose names the table lacks.
class CDefineParser : public virtual Serialization::ISerializable
{
public:
    explicit CDefineParser(Core::IMessageLog* log);
    CDefineParser(const CDefineParser&) = delete;
    CDefineParser& operator=(const CDefineParser&) = delete;
    virtual ~CDefineParser() = default;

    // Replaces any definition of `name`; a broken new definition leaves the name undefined.
    virtual void Define(const char* name, const Containers::IConstNamedAttributes& attributes);
    // Validates and stores a definition (called by Define).
    virtual void AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes);

    // Adds the defaults the element lacks; the base type (owned by the table) or null.
    const char* ApplyDefinition(const char* name, Containers::INamedAttributes& elementAttributes) const;
    const char* GetBaseType(const char* name) const;
    bool Undefine(const char* name);
    void ClearDefinitions() { definitions.clear(); }
    // Copies the definitions of `source` whose names this table lacks.
    void MergeFrom(const CDefineParser& source);
    std::size_t GetDefinitionsCount() const { return definitions.size(); }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

protected:

private:
    Core::IMessageLog* log;
    std::unordered_map<std::string, std::unique_ptr<Containers::CNamedAttributes>> definitions;
};

} // namespace Velmo::AppEngine
