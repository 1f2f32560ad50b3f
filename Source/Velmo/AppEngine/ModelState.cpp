/*
 * Implements the copying, sorting and stored form of a model state. Serialize passes its lists
 * through WriteList and DeSerialize through ReadList, which agree that an empty list is simply
 * left out of a complete stream. The property initializer travels down the tree: nested states
 * receive the pointer, while property items receive callbacks made from it. Reading needs that
 * pointer set beforehand, because the callbacks must be in place when value objects are created.
 */
#include "Velmo/AppEngine/ModelState.h"

#include <cstdint>
#include <cstring>

#include "Velmo/Serialization/ContainerSerializers.h"

namespace Velmo::AppEngine {

using DataModel::Objects::ICustomPropertyInitFactory;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace {

constexpr char VersionKey[] = "version";

// Gives a new group or metadata item's nested state the initializer before it is read.
class CModelStateNameValueInit : public Core::TIArgCommand<CModelState::CStateItem&>
{
public:
    explicit CModelStateNameValueInit(ICustomPropertyInitFactory* initializer) : m_initializer(initializer) {}

    // The nested state builds its own read commands from this pointer, so without it the
    // properties at deeper levels would be read without a callback.
    void Execute(CModelState::CStateItem& item) override
    {
        if (m_initializer != nullptr)
            item.value.SetPropertyInitializer(m_initializer);
    }

private:
    ICustomPropertyInitFactory* m_initializer;
};

// Gives a new property item its post-create callback before it is read.
class CPropNameValueInit : public Core::TIArgCommand<CModelState::CPropertyItem&>
{
public:
    explicit CPropNameValueInit(ICustomPropertyInitFactory* initializer) : m_initializer(initializer) {}

    // Create runs once per item because SetCommand takes over the callback it is given.
    void Execute(CModelState::CPropertyItem& item) override
    {
        if (m_initializer != nullptr)
            item.SetCommand(m_initializer->Create());
    }

private:
    ICustomPropertyInitFactory* m_initializer;
};

// Tells three cases apart: the list was read, the list was there but failed (the reader ran), or
// there was no such object. For example, with no "curves" object a complete stream empties the
// list and gives true, while a partial one keeps the list and gives false, which DeSerialize
// overrides for partial streams.
template <class Item>
bool ReadList(const IReadDataStream& stream, const char* key, std::list<Item>& list, const char* prefix,
              Core::TIArgCommand<Item&>* initializer = nullptr)
{
    Serialization::TStdContainerDeSerializer<Item> reader(list, prefix, initializer);
    if (stream.ReadObject(key, reader))
        return true;
    if (reader.HasRun())
        return false;
    // No list object at all: a complete stream holds an empty list.
    if (stream.IsPartial())
        return false;
    list.clear();
    return true;
}

template <class Item>
bool WriteList(IWriteDataStream& stream, const char* key, const std::list<Item>& list, const char* prefix)
{
    // Nothing is written for an empty list, and that counts as success; ReadList restores it as
    // empty from a complete stream.
    if (list.empty())
        return true;
    Serialization::TStdContainerSerializer<std::list<Item>> writer(list, prefix);
    return stream.WriteObject(key, writer);
}

template <class Item>
void SortByName(std::list<Item>& list)
{
    // strcmp orders by unsigned bytes; list::sort is stable.
    list.sort([](const Item& a, const Item& b) { return std::strcmp(a.name.GetCString(), b.name.GetCString()) < 0; });
}

} // namespace

CModelState::CModelState(ICustomPropertyInitFactory* propertyInitializer) : m_propertyInitializer(propertyInitializer)
{
}

CModelState::CModelState(const CModelState& other) : m_propertyInitializer(other.m_propertyInitializer)
{
    CopyFrom(other);
}

CModelState& CModelState::operator=(const CModelState& other)
{
    if (this != &other)
    {
        // Set here because CopyFrom leaves the initializer out; the copy constructor does the same
        // in its member initializer.
        m_propertyInitializer = other.m_propertyInitializer;
        CopyFrom(other);
    }
    return *this;
}

CModelState::~CModelState() = default;

// Copies the lists, flags and context but not this level's initializer, which both callers set
// themselves. A new member has to be added here by hand, or copies will lack it.
void CModelState::CopyFrom(const CModelState& other)
{
    m_params = other.m_params;
    m_curves = other.m_curves;
    m_surfaces = other.m_surfaces;
    m_strings = other.m_strings;
    m_properties = other.m_properties;
    m_collectionCounts = other.m_collectionCounts;
    m_groups = other.m_groups;
    m_meta = other.m_meta;
    m_initializersApplied = other.m_initializersApplied;
    m_context = other.m_context;
    m_partial = other.m_partial;
}

void CModelState::Clear()
{
    m_params.clear();
    m_curves.clear();
    m_surfaces.clear();
    m_strings.clear();
    m_properties.clear();
    m_collectionCounts.clear();
    m_groups.clear();
    m_meta.clear();
    m_initializersApplied = false;
    m_partial = false;
    // Empties the context in place, so a caller holding a pointer to it must copy the content
    // first, as CaptureModelState does.
    m_context.Clear();
}

ICustomPropertyInitFactory* CModelState::SetPropertyInitializer(ICustomPropertyInitFactory* propertyInitializer)
{
    ICustomPropertyInitFactory* const previous = m_propertyInitializer;
    // The same pointer keeps the existing callbacks; ResetPropertyInitializers is the way to renew
    // them without changing the initializer.
    if (propertyInitializer == previous)
        return previous;
    m_propertyInitializer = propertyInitializer;
    for (CPropertyItem& item : m_properties)
        item.SetCommand(propertyInitializer != nullptr ? propertyInitializer->Create() : nullptr);
    // The call recurses through the nested states, each comparing against its own pointer.
    for (CStateItem& item : m_groups)
        item.value.SetPropertyInitializer(propertyInitializer);
    for (CStateItem& item : m_meta)
        item.value.SetPropertyInitializer(propertyInitializer);
    return previous;
}

void CModelState::ResetPropertyInitializers()
{
    for (CPropertyItem& item : m_properties)
        item.SetCommand(m_propertyInitializer != nullptr ? m_propertyInitializer->Create() : nullptr);
    for (CStateItem& item : m_groups)
        item.value.ResetPropertyInitializers();
    for (CStateItem& item : m_meta)
        item.value.ResetPropertyInitializers();
    m_initializersApplied = false;
}

// Sorts this level only. Nested states sort themselves at the end of their own DeSerialize or
// capture.
void CModelState::SortLists()
{
    SortByName(m_params);
    SortByName(m_curves);
    SortByName(m_surfaces);
    SortByName(m_strings);
    SortByName(m_properties);
    SortByName(m_collectionCounts);
    SortByName(m_groups);
    SortByName(m_meta);
}

bool CModelState::Serialize(IWriteDataStream& stream) const
{
    bool written = stream.WriteInt(VersionKey, Version);
    // WriteList stands to the left of && so that an earlier failure cannot short-circuit the later
    // writes.
    written = WriteList(stream, "params", m_params, "p") && written;
    written = WriteList(stream, "curves", m_curves, "c") && written;
    written = WriteList(stream, "surfaces", m_surfaces, "s") && written;
    // Surfaces and strings can share the prefix "s" because the items of each list sit inside that
    // list's own object.
    written = WriteList(stream, "strings", m_strings, "s") && written;
    written = WriteList(stream, "collectionCounts", m_collectionCounts, "c") && written;
    written = WriteList(stream, "properties", m_properties, "p") && written;
    written = WriteList(stream, "groups", m_groups, "g") && written;
    written = WriteList(stream, "meta", m_meta, "m") && written;
    return written;
}

bool CModelState::DeSerialize(const IReadDataStream& stream)
{
    // The cast is unchecked: whoever sets the stream's context must have stored a pointer to
    // exactly this interface.
    const auto* context = static_cast<const Containers::IConstNamedAttributes*>(stream.GetContext());
    if (context != nullptr)
        m_context = *context;
    else
        m_context.Clear();
    m_partial = stream.IsPartial();

    std::int32_t version = 0;
    // The result is not tested, so a missing version does not by itself make the read fail.
    stream.ReadInt(VersionKey, &version);

    bool read = ReadList(stream, "params", m_params, "p");
    read = ReadList(stream, "curves", m_curves, "c") && read;
    read = ReadList(stream, "surfaces", m_surfaces, "s") && read;
    read = ReadList(stream, "strings", m_strings, "s") && read;
    // Lists are admitted by the version that introduced them: a complete stream of version 3 has
    // its counts and properties read here, but not groups or meta. A partial stream is asked for
    // all of them whatever its version.
    if (version > 1 || m_partial)
        read = ReadList(stream, "collectionCounts", m_collectionCounts, "c") && read;
    if (version > 2 || m_partial)
    {
        CPropNameValueInit init(m_propertyInitializer);
        read = ReadList(stream, "properties", m_properties, "p", &init) && read;
    }
    if (version > 3 || m_partial)
    {
        CModelStateNameValueInit init(m_propertyInitializer);
        read = ReadList(stream, "groups", m_groups, "g", &init) && read;
    }
    if (version > 4 || m_partial)
    {
        CModelStateNameValueInit init(m_propertyInitializer);
        read = ReadList(stream, "meta", m_meta, "m", &init) && read;
    }

    SortLists();
    // A partial stream may lack anything, so its result is true even when some lists were not
    // read.
    return read || m_partial;
}

} // namespace Velmo::AppEngine
