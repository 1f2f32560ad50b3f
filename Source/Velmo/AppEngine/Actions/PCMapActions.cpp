/*
 * Moves between a set of params and a position on a stored principal-component map, in both
 * directions. Projection turns the param values into positions and writes the resulting map point
 * to x and y; synthesis reads x and y and writes the params that belong to that point. Both fetch
 * the model from the custom property on each run, so they follow whatever value it holds at that
 * time, and both work in 0..1 positions, converting at the edges with each param's own info.
 * Synthesis also keeps a nesting count for the capture of its params.
 */
#include "Velmo/AppEngine/Actions/PCMapActions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

// Null when the property holds another kind of value. The cast is valid because GetInterface hands
// out a pointer to exactly this class under this id.
const CPCADataPropertyValue* ModelOf(const DataModel::IConstCaptureCustomProperty* property)
{
    return static_cast<const CPCADataPropertyValue*>(property->GetValue().GetInterface(CPCADataPropertyValue::ClassId));
}

// The lock state lives in the param's metadata. A param without metadata or without a "locked"
// entry counts as unlocked.
bool IsLocked(const DataModel::IConstCaptureParam* param)
{
    const Runtime::IClonableNamedObjectsFactory* metadata = param->GetInfo().GetMetadata();
    if (metadata == nullptr)
        return false;
    const char* id = Runtime::TInterfaceId<DataModel::IConstCaptureParam>::Get();
    auto* locked = static_cast<DataModel::IConstCaptureParam*>(metadata->CreateObject("locked", id, nullptr));
    if (locked == nullptr)
        return false;
    const bool result = locked->GetValue() != 0;
    // The object was created for this call, so it goes back to the same factory under the same id,
    // after its value has been read.
    metadata->DestroyObject(locked, id);
    return result;
}

using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;

constexpr SAttributeRule kXParamId{"x_param_id", ERead::kText};
constexpr SAttributeRule kYParamId{"y_param_id", ERead::kText};
constexpr SAttributeRule kClosestItemParamId{"closest_item_param_id", ERead::kText};
constexpr SAttributeRule kIgnoreLockedParams{"ignore_locked_params", ERead::kEquals, 0, "true"};

// Serves both actions; the closest-item id and the lock flag are used by the synthesis alone.
SPCMapActionConfig ReadConfig(const Containers::IConstNamedAttributes& attributes)
{
    using ModelAttributes::ReadString;
    SPCMapActionConfig config;
    config.propertyId = ReadString(attributes, ActionRules::kPropertyId);
    config.xParamId = ReadString(attributes, kXParamId);
    config.yParamId = ReadString(attributes, kYParamId);
    config.paramIds = ReadString(attributes, ModelAttributes::Rules::kParamIds);
    config.closestItemParamId = ReadString(attributes, kClosestItemParamId);
    config.ignoreLockedParams = ModelAttributes::ReadAttribute(attributes, kIgnoreLockedParams).flag;
    return config;
}

} // namespace

// All three of property, x and y are required. The params are not part of the result; Execute
// checks them against the model's variables.
bool CPCProjectAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    property =
        GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId.c_str(), log, "property");
    x = GetObjectById<DataModel::ICaptureParam>(model, config.xParamId.c_str(), log, "param");
    y = GetObjectById<DataModel::ICaptureParam>(model, config.yParamId.c_str(), log, "param");
    params = GetObjectsByIds<DataModel::IConstCaptureParam>(model, config.paramIds, log, "parameter");
    return property != nullptr && x != nullptr && y != nullptr;
}

void CPCProjectAction::Disconnect()
{
    property = nullptr;
    x = y = nullptr;
}

void CPCProjectAction::Execute()
{
    if (property == nullptr || x == nullptr || y == nullptr)
        return;
    const CPCADataPropertyValue* model = ModelOf(property);
    if (model == nullptr)
        return;
    const int count = static_cast<int>(params.size());
    // A list with an id that named no param projects nothing.
    if (count != model->GetData().GetVariablesCount() || count < 2 ||
        std::find(params.begin(), params.end(), nullptr) != params.end())
        return;
    // Param i must stand for the same variable as in the analysis, so the order of the ids
    // matters. Only their number can be checked here.
    std::vector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = DataModel::Objects::PositionOfValue(params[i]->GetInfo(), params[i]->GetValue());
    // ProjectPoint leaves these untouched when there is no map, and both axes then go to position
    // 0.
    double px = 0, py = 0;
    model->GetMap().ProjectPoint(values.data(), px, py);
    // A param set unlike any item can fall outside the map; 1.3 becomes 1 and -0.2 becomes 0, so
    // the axes stay within their ranges.
    px = std::max(std::min(px, 1.0), 0.0);
    py = std::max(std::min(py, 1.0), 0.0);
    // Both captures open before the first value changes and close after the second, so the two
    // axes move as one edit.
    x->BeginCapture();
    y->BeginCapture();
    x->SetValue(DataModel::Objects::ValueOfPosition(x->GetInfo(), px));
    y->SetValue(DataModel::Objects::ValueOfPosition(y->GetInfo(), py));
    x->EndCapture();
    y->EndCapture();
}

bool CPCSynthesizeAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    property =
        GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId.c_str(), log, "property");
    // The pairs hold the address of the member, so one loop fills and hooks both axes. An axis
    // that was found keeps its listeners even if Connect ends with false because something else is
    // missing.
    for (auto [axis, id] : {std::pair{&x, &config.xParamId}, std::pair{&y, &config.yParamId}})
    {
        *axis = GetObjectById<DataModel::IConstCaptureParam>(model, id->c_str(), log, "param");
        if (*axis != nullptr)
        {
            (*axis)->GetCaptureBeginEvent().AddListener(beginAll);
            (*axis)->GetCaptureEndEvent().AddListener(endAll);
        }
    }
    if (!config.closestItemParamId.empty())
        closest = GetObjectById<DataModel::ICaptureParam>(model, config.closestItemParamId.c_str(), log, "param");
    params = GetObjectsByIds<DataModel::ICaptureParam>(model, config.paramIds, log, "parameter");
    return property != nullptr && x != nullptr && y != nullptr;
}

void CPCSynthesizeAction::Disconnect()
{
    property = nullptr;
    closest = nullptr;
    // Each axis is tested by itself, since Connect may have found just one of them. The listeners
    // have to come off before the pointer is dropped.
    for (DataModel::IConstCaptureParam** axis : {&x, &y})
    {
        if (*axis != nullptr)
        {
            (*axis)->GetCaptureBeginEvent().RemoveListener(beginAll);
            (*axis)->GetCaptureEndEvent().RemoveListener(endAll);
        }
        *axis = nullptr;
    }
}

// Only the step from 0 to 1 begins the captures. If a capture is already open when Execute runs,
// its own pair just takes the count from 1 to 2 and back, and the params stay captured.
void CPCSynthesizeAction::BeginCaptureAll()
{
    if (captureDepth++ == 0)
        for (DataModel::ICaptureParam* param : params)
            if (param != nullptr)
                param->BeginCapture();
}

void CPCSynthesizeAction::EndCaptureAll()
{
    // An end without a begin is ignored, which keeps the count from going below 0.
    if (captureDepth == 0)
        return;
    if (captureDepth-- == 1)
        for (DataModel::ICaptureParam* param : params)
            if (param != nullptr)
                param->EndCapture();
}

void CPCSynthesizeAction::Execute()
{
    if (property == nullptr || x == nullptr || y == nullptr)
        return;
    const CPCADataPropertyValue* model = ModelOf(property);
    if (model == nullptr)
        return;
    const int variables = model->GetData().GetVariablesCount();
    // Only the params that have a variable in the model can take a synthesized value. With 5
    // params and 3 variables, the first 3 do and the other 2 go to their defaults.
    const int k = std::min(static_cast<int>(params.size()), variables);
    if (k == 0)
        return;
    const double a = DataModel::Objects::PositionOfValue(x->GetInfo(), x->GetValue());
    const double b = DataModel::Objects::PositionOfValue(y->GetInfo(), y->GetValue());
    // Sized by the model and not by the params, because Synthesize writes one double for each
    // variable.
    std::vector<double> values(static_cast<std::size_t>(variables), 0.0);
    const int nearest = model->GetMap().Synthesize(a, b, values.data());
    // Leaves before any capture begins, so without a result the params and the closest item keep
    // their values.
    if (nearest == -1)
        return;
    BeginCaptureAll();
    for (int i = 0; i < static_cast<int>(params.size()); ++i)
    {
        DataModel::ICaptureParam* param = params[i];
        // A skipped param keeps its present value, and this comes before the reset to default, so
        // a locked param beyond the model's variables is spared as well.
        if (param == nullptr || (config.ignoreLockedParams && IsLocked(param)))
            continue;
        if (i >= k)
        {
            param->SetValue(param->GetInfo().GetDefault());
            continue;
        }
        double v = values[i];
        // The negated test sends NaN to 1 together with the values above 1, which a plain v > 1
        // would let through.
        v = !(v <= 1) ? 1 : v;
        v = std::max(v, 0.0);
        // The way through the components and back leaves small rounding errors. Positions within
        // 1e-10 of an end or of the default are set to it exactly: with a default at 0.5,
        // 0.50000000003 becomes 0.5. The ends are tested first and win over a default close to
        // them.
        const double d = DataModel::Objects::PositionOfValue(param->GetInfo(), param->GetInfo().GetDefault());
        if (v < 1e-10)
            v = 0;
        else if (v > 0.9999999999)
            v = 1;
        else if (std::fabs(d - v) < 1e-10)
            v = d;
        if (!std::isnan(v))
            param->SetValue(DataModel::Objects::ValueOfPosition(param->GetInfo(), v));
    }
    EndCaptureAll();
    // The nearest item's index is written as a plain number and not as a position in the param's
    // range. It follows the params, whose capture has been ended by then on this action's side.
    DataModel::SetInCapture(closest, nearest);
}

ICustomAction* CPCProjectActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CPCProjectAction(ReadConfig(attributes));
}

ICustomAction* CPCSynthesizeActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CPCSynthesizeAction(ReadConfig(attributes));
}

} // namespace Velmo::AppEngine::ModelActions
