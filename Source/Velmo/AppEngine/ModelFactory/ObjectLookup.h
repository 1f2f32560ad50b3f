#pragma once

// Typed lookups of model objects by the ids that skins write. Each asks the objects
// dictionary for the id and the object for the interface of its kind; with `report` a
// failure is logged (error) into the dictionary's message log:
//   "<id>: Unknown identifier (object does not exist)."
//   "<id>: Unknown <kind> identifier (wrong object type)."

#include <string>
#include <vector>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Core
{
class IEventProvider;
}

namespace Velmo::DataModel
{
class IConstCollection;
}

namespace Velmo::DataModel::Objects
{
class IConstAction;
class IConstParamInfo;
}

namespace Velmo::AppEngine
{

class ISkinModel;

// The names an iterator gives (it is destroyed; null gives none), copied, so that their
// source may change while they are used.
std::vector<std::string> TakeNames(Containers::IConstValueIterator<const char*>* iterator);
// The names of a dictionary, copied the same way.
std::vector<std::string> NamesOf(const Runtime::IConstDynamicObjectsDictionary& dictionary);

// The object under `id` or null; `kind` names it in the wrong-type message, `interfaceId`
// null asks for the dynamic object itself.
void* GetInterfaceById(const IConstAppObjectsDictionary& objects, const char* id, bool report, const char* kind,
                       const char* interfaceId);

DataModel::ICaptureParam* GetParamById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
DataModel::IConstCaptureParam* GetConstParamById(const IConstAppObjectsDictionary& objects, const char* id,
                                                 bool report);
DataModel::ICaptureString* GetStringById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
DataModel::IConstCaptureString* GetConstStringById(const IConstAppObjectsDictionary& objects, const char* id,
                                                   bool report);
DataModel::ICaptureCurve* GetCurveById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
DataModel::IConstCaptureCurve* GetConstCurveById(const IConstAppObjectsDictionary& objects, const char* id,
                                                 bool report);
DataModel::ICaptureSurface* GetSurfaceById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
DataModel::IConstCaptureSurface* GetConstSurfaceById(const IConstAppObjectsDictionary& objects, const char* id,
                                                     bool report);
DataModel::ICaptureCustomProperty* GetCustomPropertyById(const IConstAppObjectsDictionary& objects, const char* id,
                                                         bool report);
DataModel::IConstCaptureCustomProperty* GetConstCustomPropertyById(const IConstAppObjectsDictionary& objects,
                                                                   const char* id, bool report);
// A param's descriptor (the "<param>.info" objects), for viewers that follow a param's
// range and mapping without its value.
DataModel::Objects::IConstParamInfo* GetParamInfoById(const IConstAppObjectsDictionary& objects, const char* id,
                                                      bool report);
DataModel::Objects::IConstAction* GetActionById(const IConstAppObjectsDictionary& objects, const char* id,
                                                bool report);
DataModel::IConstCollection* GetConstCollectionById(const IConstAppObjectsDictionary& objects, const char* id,
                                                    bool report);
Core::IEventProvider* GetEventById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
ISkinModel* GetModelById(const IConstAppObjectsDictionary& objects, const char* id, bool report);
Runtime::IDynamicObject* GetDynamicObjectById(const IConstAppObjectsDictionary& objects, const char* id,
                                              bool report);

} // namespace Velmo::AppEngine
