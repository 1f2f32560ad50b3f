/*
 * Finds model objects by text id and returns them as typed interface pointers. GetInterfaceById
 * does all the work on untyped pointers, and the macro below stamps out typed wrappers that differ
 * in return type, kind word and interface id. A failed lookup returns null and is logged only on
 * request. Separately, two helpers copy names out of an iterator into strings. No state is kept
 * between calls.
 */
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"

#include <memory>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/TypeInfo.h"

namespace Velmo::AppEngine
{

namespace
{

// A dictionary without a message log drops the text silently.
void ReportError(const IConstAppObjectsDictionary& objects, const std::string& text)
{
    if (Core::IMessageLog* log = objects.GetMessageLog())
        log->LogMessage(0, text.c_str(), 0);
}

} // namespace

std::vector<std::string> TakeNames(Containers::IConstValueIterator<const char*>* iterator)
{
    std::vector<std::string> names;
    // Taking ownership first frees the iterator on every way out, also when copying a name throws.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> it(iterator);
    if (!it)
        return names;
    // Null names are skipped, so the result can be shorter than the source.
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        if (const char* name = it->GetValue())
            names.emplace_back(name);
    return names;
}

std::vector<std::string> NamesOf(const Runtime::IConstDynamicObjectsDictionary& dictionary)
{
    return TakeNames(dictionary.CreateNamesIterator());
}

void* GetInterfaceById(const IConstAppObjectsDictionary& objects, const char* id, bool report, const char* kind,
                       const char* interfaceId)
{
    // A null id becomes an empty string, so that the lookup and the messages below have text to
    // work with.
    const std::string name = id != nullptr ? id : "";
    Runtime::IDynamicObject* object = objects.Find(name.c_str());
    if (object == nullptr)
    {
        if (report)
            ReportError(objects, name + ": Unknown identifier (object does not exist).");
        return nullptr;
    }
    // The pointer leaves here as void* made from IDynamicObject*, so a caller passing a null
    // interfaceId may cast it back only to that type.
    if (interfaceId == nullptr)
        return object;
    void* result = object->GetInterface(interfaceId);
    // kind is joined into the text here, so it must not be null when a wrong type is to be
    // reported.
    if (result == nullptr && report)
        ReportError(objects, name + ": Unknown " + kind + " identifier (wrong object type).");
    return result;
}

namespace Ids = DataModel::InterfaceIds;

// The static_cast from void* checks nothing, so Type must be the very interface that interfaceId
// names; a mismatched pair compiles and yields a bad pointer.
#define VELMO_LOOKUP(Function, Type, kind, interfaceId)                                                   \
    Type* Function(const IConstAppObjectsDictionary& objects, const char* id, bool report)                 \
    {                                                                                                      \
        return static_cast<Type*>(GetInterfaceById(objects, id, report, kind, interfaceId));               \
    }

// Writable and read only variants ask for different interface ids, so an object that offers only
// ConstCaptureParam is null here but found by GetConstParamById.
VELMO_LOOKUP(GetParamById, DataModel::ICaptureParam, "parameter", Ids::CaptureParam)
VELMO_LOOKUP(GetConstParamById, DataModel::IConstCaptureParam, "read only parameter", Ids::ConstCaptureParam)
VELMO_LOOKUP(GetStringById, DataModel::ICaptureString, "string", Ids::CaptureString)
VELMO_LOOKUP(GetConstStringById, DataModel::IConstCaptureString, "read only string", Ids::ConstCaptureString)
VELMO_LOOKUP(GetCurveById, DataModel::ICaptureCurve, "curve", Ids::CaptureCurve)
VELMO_LOOKUP(GetConstCurveById, DataModel::IConstCaptureCurve, "read only curve", Ids::ConstCaptureCurve)
VELMO_LOOKUP(GetSurfaceById, DataModel::ICaptureSurface, "surface", Ids::CaptureSurface)
VELMO_LOOKUP(GetConstSurfaceById, DataModel::IConstCaptureSurface, "read only surface", Ids::ConstCaptureSurface)
VELMO_LOOKUP(GetCustomPropertyById, DataModel::ICaptureCustomProperty, "custom property", Ids::CaptureCustomProperty)
VELMO_LOOKUP(GetConstCustomPropertyById, DataModel::IConstCaptureCustomProperty, "read only custom property",
             Ids::ConstCaptureCustomProperty)
VELMO_LOOKUP(GetParamInfoById, DataModel::Objects::IConstParamInfo, "parameter info",
             Runtime::TTypeInfo<DataModel::Objects::IConstParamInfo>::GetInstance().GetId())
VELMO_LOOKUP(GetActionById, DataModel::Objects::IConstAction, "action", Ids::ConstAction)
VELMO_LOOKUP(GetConstCollectionById, DataModel::IConstCollection, "read only collection", Ids::ConstCollection)
VELMO_LOOKUP(GetEventById, Core::IEventProvider, "event", Ids::EventProvider)
VELMO_LOOKUP(GetModelById, ISkinModel, "model", ISkinModel::InterfaceId)
VELMO_LOOKUP(GetDynamicObjectById, Runtime::IDynamicObject, "object", nullptr)

#undef VELMO_LOOKUP

} // namespace Velmo::AppEngine
