/*
 * Keeps named element definitions, each a set of default attributes with a base type, and applies
 * them to elements that use the name. Define checks and stores a definition; ApplyDefinition later
 * fills in what an element left out and returns the type to treat it as. MergeFrom and DeSerialize
 * add definitions from another parser or a stream without replacing those already held, whereas
 * Define lets the newest win.
 */
#include "Velmo/AppEngine/Parser/DefineParser.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Serialization/NamedValues.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::AppEngine
{

namespace
{
// The element type a definition stands for.
constexpr ModelAttributes::SAttributeRule kBaseType{"base_type", ModelAttributes::ERead::kText};
} // namespace

CDefineParser::CDefineParser(Core::IMessageLog* log) : log(log) {}

void CDefineParser::Define(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    if (name == nullptr)
        return;
    const auto found = definitions.find(name);
    if (found == definitions.end())
    {
        AddDefinition(name, attributes);
        return;
    }
    definitions.erase(found);
    AddDefinition(name, attributes);
    if (log != nullptr)
    {
        std::string text = name;
        text.append(": this element has already been defined. The new definition overrides the previous one.");
        log->LogMessage(Core::IMessageLog::MessageWarning, text.c_str(), 0);
    }
}

// The name must not be null. A definition without a usable base type is rejected and nothing is
// stored.
void CDefineParser::AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    const char* base = ModelAttributes::ReadText(attributes, kBaseType);
    if (base == nullptr)
    {
        if (log != nullptr)
        {
            std::string text = name;
            text.append(": invalid definition, the mandatory 'base_type' attribute is not defined");
            log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
        }
        return;
    }
    // A definition based on its own name would lead back to itself each time the base type was
    // looked up.
    if (std::strcmp(base, name) == 0)
    {
        if (log != nullptr)
        {
            std::string text = name;
            text.append(": base_type cannot be the same as the defined element name.");
            log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
        }
        return;
    }
    // An empty base type is turned away without a message, unlike a missing one.
    if (base[0] == 0)
        return;
    // The definition gets a set of its own, so it does not depend on the caller's set after the
    // element has been parsed.
    auto copy = std::make_unique<Containers::CNamedAttributes>();
    copy->CopyFrom(attributes);
    definitions[name] = std::move(copy);
}

// Null means that the name has no definition, and the element is then left as it was. For a
// definition of "Title" with base_type "TEXT" and size "20", an element with size "12" keeps its
// 12, gains the other attributes, and "TEXT" is returned. One call applies one definition; it does
// not look up the base type in turn.
const char* CDefineParser::ApplyDefinition(const char* name, Containers::INamedAttributes& elementAttributes) const
{
    if (name == nullptr)
        return nullptr;
    const auto found = definitions.find(name);
    if (found == definitions.end())
        return nullptr;
    ForEachAttribute(*found->second, [&](const char* attribute, const char* value) {
        // Only absent attributes are filled in, so the element's own values win. The definition's
        // base_type is copied along with the rest, which is why CAttributeUse leaves that name out
        // of its report.
        if (elementAttributes.GetValue(attribute) == nullptr)
            elementAttributes.SetValue(attribute, value);
    });
    return ModelAttributes::ReadText(*found->second, kBaseType);
}

// The same answer as ApplyDefinition, without an element to change.
const char* CDefineParser::GetBaseType(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto found = definitions.find(name);
    return found == definitions.end() ? nullptr : ModelAttributes::ReadText(*found->second, kBaseType);
}

// True only when a definition was really removed; a null or unknown name gives false.
bool CDefineParser::Undefine(const char* name)
{
    return name != nullptr && definitions.erase(name) > 0;
}

void CDefineParser::MergeFrom(const CDefineParser& source)
{
    // Each added set is a copy, so the two parsers share nothing and the source keeps its
    // definitions. Names held by both stay as they are here, with no warning.
    for (const auto& [name, attributes] : source.definitions)
        if (definitions.find(name) == definitions.end())
            definitions.emplace(name, std::make_unique<Containers::CNamedAttributes>(*attributes));
}

// Writes the count, then the definitions as "item0", "item1" and so on, the names that DeSerialize
// asks for. The first item that fails ends the writing.
bool CDefineParser::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t count = static_cast<std::int32_t>(definitions.size());
    const bool result = stream.WriteInt("itemsCount", count);
    int index = 0;
    for (const auto& [name, attributes] : definitions)
    {
        CSerializableNamedAttributes value(*attributes);
        const Serialization::TSerializableNamedPointer<CSerializableNamedAttributes> item(name.c_str(), &value);
        if (!stream.WriteObject(("item" + std::to_string(index++)).c_str(), item))
            return false;
    }
    // A count that could not be written is reported only here, after the items.
    return result;
}

// Adds to the definitions already held. If an item cannot be read the result is false, but the
// items read before it stay.
bool CDefineParser::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::int32_t count = 0;
    if (!stream.ReadInt("itemsCount", &count))
        return false;
    // The count comes from the stream, so the loop is capped whatever it says; a zero or negative
    // count reads nothing.
    for (std::int32_t index = 0; index < count && index < MaxSerializedItems; ++index)
    {
        auto attributes = std::make_unique<Containers::CNamedAttributes>();
        // The wrapper fills `attributes` through a reference. Moving the pointer into the map
        // afterwards leaves the filled set where it is.
        CSerializableNamedAttributes value(*attributes);
        Serialization::TSerializableNamedPointer<CSerializableNamedAttributes> item("", &value);
        if (!stream.ReadObject(("item" + std::to_string(index)).c_str(), item))
            return false;
        // An item a partial stream left without a name defines nothing.
        const char* name = item.name.GetCString();
        // Of two items with the same name the first is kept.
        if (name != nullptr && *name != '\0' && definitions.find(name) == definitions.end())
            definitions.emplace(name, std::move(attributes));
    }
    return true;
}

} // namespace Velmo::AppEngine
