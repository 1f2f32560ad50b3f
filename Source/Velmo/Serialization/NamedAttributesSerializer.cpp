/*
 * Stores an attribute set as a list of name and value records and rebuilds the set from such a
 * list. Both directions go through SortedRecords, so a pair's position depends on its name and not
 * on the set's own order. Reading fills a local list first and touches the set only afterwards.
 */
#include "Velmo/Serialization/NamedAttributesSerializer.h"

#include <cstring>
#include <list>
#include <memory>

#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/NamedValues.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

namespace {

using Record = TSerializableNamedValue<char*>;
using RecordList = std::list<Record>;

constexpr const char* kListName = "namedValues";
constexpr const char* kItemPrefix = "item";

// The set's pairs sorted by name.
RecordList SortedRecords(const Containers::IConstNamedAttributes& attributes)
{
    RecordList records;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
    if (!names || !values)
        return records;
    // Names and values are paired by position, so both iterators must advance together.
    for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
        records.emplace_back(names->GetValue(), values->GetValue());
    records.sort([](const Record& a, const Record& b) { return std::strcmp(a.name.GetCString(), b.name.GetCString()) < 0; });
    return records;
}

} // namespace

bool CNamedAttributesSerializer::Serialize(IWriteDataStream& stream) const
{
    const RecordList records = SortedRecords(*m_attributes);
    return stream.WriteObject(kListName, TStdContainerSerializer<RecordList>(records, kItemPrefix));
}

bool CNamedAttributesDeSerializer::DeSerialize(const IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    RecordList records;
    // A partial stream addresses pairs by position, so the list starts in the writer's order: with
    // b and a in the set, item1 means b.
    if (partial)
        records = SortedRecords(*m_attributes);
    TStdContainerDeSerializer<Record> reader(records, kItemPrefix);
    const bool read = stream.ReadObject(kListName, reader);

    m_attributes->Clear();
    if (!read && !partial)
        return false;
    // Size 0 marks a null text, which stays distinct from "".
    for (const Record& record : records)
        m_attributes->SetValue(record.name.GetCString(), record.value.GetSize() == 0 ? nullptr : record.value.GetCString());
    return true;
}

} // namespace Velmo::Serialization
