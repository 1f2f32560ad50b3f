#pragma once

#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/ObjectsGroup.h"

namespace Velmo::DataModel
{
class IConstObjectsGroup;
class IObjectsGroup;
} // namespace Velmo::DataModel

namespace Velmo::DataModel::Objects
{
class IConstAction;
class CCaptureParam;
} // namespace Velmo::DataModel::Objects

namespace Velmo::AppEngine
{

class ISkinModel;
class ISkinModelExposure;

// The objects a skin model registers beside each object, under the object's id followed by
// a suffix: descriptor values (".default", ".min", ".max", ".unit", ".name", ".text_value",
// ".length"), descriptor views (".info", ".x_info" ...), state (".capturing", ".running"),
// actions (".BeginCapture", ".EndCapture", ".ResetValue") and the change event
// (".value_changed"). The exposure is asked for every full id; a rejected id counts as
// success. Everything made belongs to the model. True when every add attempted succeeded.
namespace DerivedObjects
{

// `writable` is the same object when it can be written (it then gets the capture and reset
// actions), else null.
bool AddParamSet(ISkinModel& model, const char* id, DataModel::IConstCaptureParam& param,
                 DataModel::ICaptureParam* writable, ISkinModelExposure* exposure);
bool AddStringSet(ISkinModel& model, const char* id, DataModel::IConstCaptureString& text,
                  DataModel::ICaptureString* writable, ISkinModelExposure* exposure);
bool AddCurveSet(ISkinModel& model, const char* id, DataModel::IConstCaptureCurve& curve,
                 DataModel::ICaptureCurve* writable, ISkinModelExposure* exposure);
bool AddSurfaceSet(ISkinModel& model, const char* id, DataModel::IConstCaptureSurface& surface,
                   DataModel::ICaptureSurface* writable, ISkinModelExposure* exposure);
bool AddCustomPropertySet(ISkinModel& model, const char* id, DataModel::IConstCaptureCustomProperty& property,
                          DataModel::ICaptureCustomProperty* writable, ISkinModelExposure* exposure);
bool AddActionSet(ISkinModel& model, const char* id, DataModel::Objects::IConstAction& action,
                  ISkinModelExposure* exposure);
// A concrete param whose descriptor objects (".default" ... ".name") write its descriptor.
bool AddCaptureParamSet(ISkinModel& model, const char* id, DataModel::Objects::CCaptureParam& param,
                        ISkinModelExposure* exposure);
// `writable` as for params: it gets the capture actions and the reset of every member.
bool AddGroupSet(ISkinModel& model, const char* id, DataModel::IConstObjectsGroup& group,
                 DataModel::IObjectsGroup* writable, ISkinModelExposure* exposure);

} // namespace DerivedObjects

} // namespace Velmo::AppEngine

namespace Velmo::AppEngine::DerivedObjects
{
// The set of the kind an object was registered as.
inline bool AddSet(ISkinModel& m, const char* id, DataModel::Objects::CCaptureParam* o, ISkinModelExposure* e)
{
    return AddCaptureParamSet(m, id, *o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::Objects::IConstAction* o, ISkinModelExposure* e)
{
    return AddActionSet(m, id, *o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IObjectsGroup* o, ISkinModelExposure* e)
{
    return AddGroupSet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstObjectsGroup* o, ISkinModelExposure* e)
{
    return AddGroupSet(m, id, *o, nullptr, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::ICaptureParam* o, ISkinModelExposure* e)
{
    return AddParamSet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstCaptureParam* o, ISkinModelExposure* e)
{
    return AddParamSet(m, id, *o, nullptr, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::ICaptureString* o, ISkinModelExposure* e)
{
    return AddStringSet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstCaptureString* o, ISkinModelExposure* e)
{
    return AddStringSet(m, id, *o, nullptr, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::ICaptureCurve* o, ISkinModelExposure* e)
{
    return AddCurveSet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstCaptureCurve* o, ISkinModelExposure* e)
{
    return AddCurveSet(m, id, *o, nullptr, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::ICaptureSurface* o, ISkinModelExposure* e)
{
    return AddSurfaceSet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstCaptureSurface* o, ISkinModelExposure* e)
{
    return AddSurfaceSet(m, id, *o, nullptr, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::ICaptureCustomProperty* o, ISkinModelExposure* e)
{
    return AddCustomPropertySet(m, id, *o, o, e);
}
inline bool AddSet(ISkinModel& m, const char* id, DataModel::IConstCaptureCustomProperty* o, ISkinModelExposure* e)
{
    return AddCustomPropertySet(m, id, *o, nullptr, e);
}
} // namespace Velmo::AppEngine::DerivedObjects
