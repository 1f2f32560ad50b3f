// Feeds arbitrary stored PCA model values to CPCADataPropertyValue::DeSerialize: the first
// byte says which values are present, then the two counts (64-bit, little-endian), then the
// data block. A refused value leaves the value as it was; an accepted one survives a store and
// read-back, a clone (which builds the map) and uses of the map.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/MemDataObject.h"

using Velmo::AppEngine::ModelActions::CPCADataPropertyValue;
using Velmo::Serialization::CMemDataObject;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Velmo::CoreUtilities::CMemMessageLog quiet;
    Velmo::CoreUtilities::SetDiagnosticLog(&quiet);
    quiet.ClearMessages();
    if (size < 17)
        return 0;
    const std::uint8_t flags = data[0];
    std::int64_t variables, values;
    std::memcpy(&variables, data + 1, 8);
    std::memcpy(&values, data + 9, 8);
    CMemDataObject stored;
    if (flags & 1)
        stored.WriteInt64("variables_count", variables);
    if (flags & 2)
        stored.WriteInt64("values_count", values);
    if (flags & 4)
        stored.WriteBinary("binary_data", data + 17, size - 17);

    CPCADataPropertyValue value;
    const double before[2] = {0.25, 0.75};
    value.GetData().SetVariablesCount(2);
    value.GetData().AddItem(before);
    if (!value.DeSerialize(stored))
    {
        Check(value.GetData().GetItems().rows == 1 && value.GetData().GetItems().columns == 2);
        return 0;
    }
    CMemDataObject again;
    Check(value.Serialize(again));
    CPCADataPropertyValue back;
    Check(back.DeSerialize(again));
    Check(back.IsEqual(value));
    std::unique_ptr<Velmo::DataModel::Objects::IDynamicPropertyValue> copy(value.Clone());
    const auto* model = static_cast<const CPCADataPropertyValue*>(copy->GetInterface(CPCADataPropertyValue::ClassId));
    const int m = model->GetData().GetVariablesCount();
    std::vector<double> point(static_cast<std::size_t>(m > 0 ? m : 1), 0.5);
    double x = 0, y = 0;
    model->GetMap().ProjectPoint(point.data(), x, y);
    const int nearest = model->GetMap().Synthesize(0.5, 0.5, point.data());
    Check(nearest >= -1 && nearest < model->GetData().GetItems().rows);
    return 0;
}
