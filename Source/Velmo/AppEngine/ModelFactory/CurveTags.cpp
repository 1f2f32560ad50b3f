// CURVE and SURFACE (writable functions starting as the constant axis default) and the
// recorders CURVE_FROM_PARAM_OVER_TIME and SURFACE_FROM_CURVE_OVER_TIME, with id.paused.

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/DataModel/Objects/CaptureSurfaceFromCurveOverTime.h"
#include "Velmo/DataModel/Objects/CurveFromParamOverTime.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::AppEngine
{

namespace
{
using Attributes = Containers::IConstNamedAttributes;
namespace Objects = DataModel::Objects;
using namespace ModelAttributes;
} // namespace

// An empty id is an error, while an id that is not to be built, or a missing skin model, counts as
// success, so the build goes on without this element.
bool CSkinModelFactory::StartCurve(const Attributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create curve, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    auto* curve = new Objects::CCaptureCurve(nullptr, 0);
    // Each later read stands to the left of && result, so it runs even when an earlier one failed,
    // and one pass goes through the attributes of both axes.
    bool result = ReadObjectInfoAttributes(curve->GetInfo(), attributes, nullptr);
    result = ReadParamInfoAttributes(curve->GetInfo().GetXInfo(), attributes, "x_", curve) && result;
    result = ReadParamInfoAttributes(curve->GetInfo().GetYInfo(), attributes, "y_", curve) && result;
    // Must follow the reading of the y attributes, because the constant comes from the y default:
    // with a default of 2 the curve starts as 2 for every x.
    const Math::CConstantFunction initial(curve->GetInfo().GetYInfo().GetDefault());
    curve->SetValue(initial);
    // The curve is added even if an attribute was bad; the failure shows only in the returned
    // value.
    result = skinModel->AddCurve(id, curve, objectFilter, 1) && result;
    ProcessPersistentAndExposed(id, attributes);
    return result;
}

// Follows the same path as StartCurve with one more axis: x and y are the inputs here, and z is
// the value.
bool CSkinModelFactory::StartSurface(const Attributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create surface, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    auto* surface = new Objects::CCaptureSurface(nullptr, 0);
    bool result = ReadObjectInfoAttributes(surface->GetInfo(), attributes, nullptr);
    result = ReadParamInfoAttributes(surface->GetInfo().GetXInfo(), attributes, "x_", surface) && result;
    result = ReadParamInfoAttributes(surface->GetInfo().GetYInfo(), attributes, "y_", surface) && result;
    result = ReadParamInfoAttributes(surface->GetInfo().GetZInfo(), attributes, "z_", surface) && result;
    // Takes the z default, so this line has to stay below the reading of the z attributes.
    const Math::CConstantBinaryFunction initial(surface->GetInfo().GetZInfo().GetDefault());
    surface->SetValue(initial);
    result = skinModel->AddSurface(id, surface, objectFilter, 1) && result;
    ProcessPersistentAndExposed(id, attributes);
    return result;
}

// Steps shared by the two recorders after the id checks: duration, period, descriptor,
// pause, registration, flags, the deferred source and id.paused.
template <class Recorder, class Source>
bool CSkinModelFactory::SetUpRecorder(Recorder* recorder, const char* id, const Attributes& attributes,
                                      const char* sourceAttribute)
{
    // Without a duration attribute the history length is 5000.
    recorder->SetHistoryLength(ReadAttribute(attributes, WithFallback(Rules::kDurationMs, 5000)).integer);
    // A bad period doesn't stop the setup at once. The recorder is still registered and linked,
    // and the failure is returned further down, before id.paused would be made.
    const bool refresh = ProcessRefreshTimeAttribute(*recorder, attributes, nullptr);
    // Comment and name are set only when present, so that a missing attribute leaves what the
    // recorder's info already holds.
    if (const char* comment = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kComment))
        recorder->GetInfo().SetComment(comment);
    if (const char* name = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kName))
        recorder->GetInfo().SetName(name);
    recorder->SetPaused(ModelAttributes::ReadAttribute(attributes, ModelAttributes::Rules::kPaused).flag);
    bool added;
    // The source type decides the kind of result: a recorded param gives a curve, a recorded curve
    // gives a surface. As the test is constexpr, the recorder has to fit only the call that is
    // chosen.
    if constexpr (std::is_same_v<Source, DataModel::IConstCaptureParam>)
        added = skinModel->AddConnectedConstCurve(id, recorder, objectFilter, 1);
    else
        added = skinModel->AddConnectedConstSurface(id, recorder, objectFilter, 1);
    // Leaves before a command that stores the recorder's pointer is queued.
    if (!added)
        return false;
    // The entry offers the sampling period, so that the MODEL element's periods reach it.
    if (auto* entry = dynamic_cast<Runtime::CDynamicObject*>(skinModel->GetObjects().Find(id)))
        if (entry->GetInterface(DataModel::InterfaceIds::RefreshTime) == nullptr)
            entry->AddInterface<Core::IRefreshTime>(recorder, 0);
    ProcessPersistentAndExposed(id, attributes);
    // The source is looked up when the command runs, so it may be declared after this element. The
    // link is mandatory: an id that still can't be found then makes the command fail, although
    // this function has returned long before.
    AddLinkCommand(new TConnectCommand<Recorder, Source>(objects, recorder, &Recorder::Connect,
                                                         attributes.GetValue(sourceAttribute), true));
    if (!refresh)
        return false;
    // The param works through the recorder's own getter and setter, so it starts from the pause
    // state set above, not from a second copy.
    return DerivedParams::AddPausedParam(*this, attributes, *recorder, &Recorder::IsPaused, &Recorder::SetPaused);
}

// Only the id checks and the construction are done here. The template arguments name the recorder
// and the interface its Connect accepts, and param_id is the attribute that holds the source id.
bool CSkinModelFactory::StartCurveFromParamOverTime(const Attributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create curve, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    // The timer provider comes from the skin model, so the null check above must stay ahead of
    // this line.
    auto* recorder = new Objects::CCurveFromParamOverTime(nullptr, skinModel->GetTimerProvider());
    return SetUpRecorder<Objects::CCurveFromParamOverTime, DataModel::IConstCaptureParam>(recorder, id, attributes,
                                                                                         "param_id");
}

bool CSkinModelFactory::StartSurfaceFromCurveOverTime(const Attributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
        return false;
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    // The source is a curve this time, which sends SetUpRecorder down its surface branch and makes
    // it read curve_id.
    auto* recorder = new Objects::CCaptureSurfaceFromCurveOverTime(nullptr, skinModel->GetTimerProvider());
    return SetUpRecorder<Objects::CCaptureSurfaceFromCurveOverTime, DataModel::IConstCaptureCurve>(
        recorder, id, attributes, "curve_id");
}

} // namespace Velmo::AppEngine
