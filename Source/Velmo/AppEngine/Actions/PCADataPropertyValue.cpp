/*
 * Keeps a principal-component model in stored form as nothing but its item numbers and derives the
 * rest again on loading. Serialize writes two counts and one binary block; DeSerialize checks all
 * of it before touching the members, then refills the items, computes the analysis and builds the
 * map, in that order because each step reads the result of the one before. Clone and IsEqual also
 * start from the item data.
 */
#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

bool Refuse(const char* why)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "PCA data refused: %s", why);
    return false;
}

} // namespace

// The void pointer is one to this very class, so callers must cast it back to
// CPCADataPropertyValue exactly. This is also the way down from IDynamicPropertyValue, since
// static_cast cannot descend from a virtual base.
const void* CPCADataPropertyValue::GetInterface(const char* interfaceId) const
{
    return interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

void* CPCADataPropertyValue::GetInterface(const char* interfaceId)
{
    return interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

bool CPCADataPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    const CPCAMatrix& items = data.GetItems();
    const std::int64_t variables = items.columns, values = items.rows;
    // Column by column, IEEE doubles in little-endian byte order (the machine's own here).
    std::vector<double> block(static_cast<std::size_t>(items.rows) * items.columns);
    // Variable c of item r goes to c * rows + r: with 3 items of 2 variables, the second variable
    // of the first item is at index 3.
    for (int c = 0; c < items.columns; ++c)
        for (int r = 0; r < items.rows; ++r)
            block[static_cast<std::size_t>(c) * items.rows + r] = items.At(r, c);
    bool ok = stream.WriteInt64("variables_count", variables);
    // With the earlier result on the right of &&, each write is tried even after one has failed.
    ok = stream.WriteInt64("values_count", values) && ok;
    return stream.WriteBinary("binary_data", block.data(), block.size() * sizeof(double)) && ok;
}

bool CPCADataPropertyValue::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Starting from the present shape lets a stream that holds only one of the counts keep the
    // other.
    std::int64_t variables = data.GetItems().columns, values = data.GetItems().rows;
    const bool readVariables = stream.ReadInt64("variables_count", &variables);
    const bool readValues = stream.ReadInt64("values_count", &values);
    if (!readVariables && !readValues)
        return true;
    if (variables < 0 || values < 0)
        return Refuse("negative count");
    if (variables > MaxVariables)
        return Refuse("too many variables");
    // Dividing the limit avoids an overflowing product: 1000 variables allow 16777216 / 1000 =
    // 16777 items.
    if (variables != 0 && values > MaxValues / variables)
        return Refuse("too many values");
    std::vector<double> block;
    if (variables != 0 && values != 0)
    {
        const std::uint64_t expected = static_cast<std::uint64_t>(variables * values) * sizeof(double);
        std::uint64_t size = 0;
        // The null buffer asks for the size alone, so nothing is allocated for a block that does
        // not match the counts.
        if (!stream.CopyBinary("binary_data", nullptr, &size) || size != expected)
            return Refuse("data block missing or of the wrong size");
        block.resize(static_cast<std::size_t>(variables * values));
        size = expected;
        if (!stream.CopyBinary("binary_data", block.data(), &size) || size != expected)
            return Refuse("data block unreadable");
        for (double value : block)
            if (!std::isfinite(value))
                return Refuse("a value is not a finite number");
    }
    if (variables == 0 || values == 0)
    {
        data.GetItems().Resize(static_cast<int>(values), static_cast<int>(variables));
        data.Clear();
    }
    else
    {
        // Must precede Resize, because a changed count clears the items.
        data.SetVariablesCount(static_cast<int>(variables));
        CPCAMatrix& items = data.GetItems();
        items.Resize(static_cast<int>(values), static_cast<int>(variables));
        for (int c = 0; c < items.columns; ++c)
            for (int r = 0; r < items.rows; ++r)
                items.At(r, c) = block[static_cast<std::size_t>(c) * items.rows + r];
    }
    // An unchanged variables count leaves the old analysis in place, and Compute acts only when
    // pending.
    data.SetPending();
    data.Compute();
    map.Build();
    return true;
}

DataModel::Objects::IDynamicPropertyValue* CPCADataPropertyValue::Clone() const
{
    auto* copy = new CPCADataPropertyValue();
    copy->data = data;
    // The map holds a pointer to its own value's data, so it is built anew instead of being copied
    // from this one.
    copy->map.Build();
    return copy;
}

bool CPCADataPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    const auto* value = static_cast<const CPCADataPropertyValue*>(other.GetInterface(ClassId));
    if (value == nullptr)
        return false;
    const CPCAMatrix& a = data.GetItems();
    const CPCAMatrix& b = value->data.GetItems();
    return a.rows == b.rows && a.columns == b.columns && a.values == b.values;
}

} // namespace Velmo::AppEngine::ModelActions

template struct Velmo::Runtime::TStaticFactory<Velmo::AppEngine::ModelActions::CPCADataPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;
