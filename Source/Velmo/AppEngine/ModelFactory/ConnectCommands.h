#pragma once

// Deferred connections by id: a command remembers a dictionary, a target, the target's
// member function and the id, and makes the connection when the build runs it, so that an
// element may name an object created later. The command never owns the target.

#include <string>
#include <type_traits>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/Core/Command.h"

namespace Velmo::AppEngine
{

// The typed lookup of an interface.
template <class I>
I* LookupById(const IConstAppObjectsDictionary& objects, const char* id, bool report)
{
    // The match is on the exact type, so an interface derived from a listed one needs a branch of
    // its own. Branches not chosen are discarded for that I, which lets each return its own
    // pointer type.
    if constexpr (std::is_same_v<I, DataModel::ICaptureParam>)
        return GetParamById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCaptureParam>)
        return GetConstParamById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::ICaptureString>)
        return GetStringById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCaptureString>)
        return GetConstStringById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::ICaptureCurve>)
        return GetCurveById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCaptureCurve>)
        return GetConstCurveById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::ICaptureSurface>)
        return GetSurfaceById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCaptureSurface>)
        return GetConstSurfaceById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::ICaptureCustomProperty>)
        return GetCustomPropertyById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCaptureCustomProperty>)
        return GetConstCustomPropertyById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::Objects::IConstParamInfo>)
        return GetParamInfoById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::Objects::IConstAction>)
        return GetActionById(objects, id, report);
    else if constexpr (std::is_same_v<I, DataModel::IConstCollection>)
        return GetConstCollectionById(objects, id, report);
    else if constexpr (std::is_same_v<I, Core::IEventProvider>)
        return GetEventById(objects, id, report);
    else if constexpr (std::is_same_v<I, ISkinModel>)
        return GetModelById(objects, id, report);
    else
    {
        // The last branch doubles as the lookup for IDynamicObject. Its condition depends on I, so
        // the assertion stops the build just for an interface that no branch above handles.
        static_assert(std::is_same_v<I, Runtime::IDynamicObject>, "no lookup for this interface");
        return GetDynamicObjectById(objects, id, report);
    }
}

// Calls target->method(found). A mandatory command reports a missing or mistyped id and
// fails; an optional one is silent and succeeds.
template <class Target, class I, class R = void>
class TConnectCommand : public Core::TIReturnCommand<bool>
{
public:
    using Method = R (Target::*)(I*);

    // The id is copied into a string, so the caller's text may go away before Execute. A null
    // pointer can't initialise a std::string, hence the empty replacement, and hasId remembers
    // that there was no id.
    TConnectCommand(IAppObjectsDictionary* objects, Target* target, Method method, const char* id, bool mandatory)
        : objects(objects), target(target), method(method), hasId(id != nullptr), id(id ? id : ""),
          mandatory(mandatory)
    {
    }

    bool Execute() override
    {
        // The && binds tighter than the ?:, so the lookup runs only with both a dictionary and an
        // id. The mandatory flag is passed on as the report flag.
        I* found = objects != nullptr && hasId ? LookupById<I>(*objects, id.c_str(), mandatory) : nullptr;
        if (found != nullptr)
            (target->*method)(found);
        // Found gives true in either mode; not found gives false when mandatory and true when
        // optional, and the target method is then not called.
        return found != nullptr || !mandatory;
    }

private:
    IAppObjectsDictionary* objects;
    Target* target;
    Method method;
    bool hasId;
    std::string id;
    bool mandatory;
};

// Calls target->method(found) with a reference; reports and fails when not found.
template <class Target, class I, class R = void>
class TConnectByRefCommand : public Core::TIReturnCommand<bool>
{
public:
    using Method = R (Target::*)(I&);

    // There is no mandatory flag: a reference can't stand for a missing object, so this form has
    // no silent variant.
    TConnectByRefCommand(IAppObjectsDictionary* objects, Target* target, Method method, const char* id)
        : objects(objects), target(target), method(method), hasId(id != nullptr), id(id ? id : "")
    {
    }

    bool Execute() override
    {
        I* found = objects != nullptr && hasId ? LookupById<I>(*objects, id.c_str(), true) : nullptr;
        // The method's return value is dropped, so R serves just to make the member pointer type
        // match.
        if (found != nullptr)
            (target->*method)(*found);
        return found != nullptr;
    }

private:
    IAppObjectsDictionary* objects;
    Target* target;
    Method method;
    bool hasId;
    std::string id;
};

// Calls target->method(alias or id, found); reports and fails when not found.
template <class Target, class I, class R = void>
class TConnectByRefWithIdCommand : public Core::TIReturnCommand<bool>
{
public:
    using Method = R (Target::*)(const char*, I&);

    TConnectByRefWithIdCommand(IAppObjectsDictionary* objects, Target* target, Method method, const char* id,
                               const char* alias)
        : objects(objects), target(target), method(method), hasId(id != nullptr), id(id ? id : ""),
          hasAlias(alias != nullptr), alias(alias ? alias : "")
    {
    }

    bool Execute() override
    {
        // The search goes by id alone; the alias plays no part in finding the object.
        I* found = objects != nullptr && hasId ? LookupById<I>(*objects, id.c_str(), true) : nullptr;
        // The choice tests for a null alias, not an empty one, so an empty alias is passed on as
        // it is. The text belongs to this command's strings, and a target that needs it after the
        // command is gone must copy it.
        if (found != nullptr)
            (target->*method)(hasAlias ? alias.c_str() : id.c_str(), *found);
        return found != nullptr;
    }

private:
    IAppObjectsDictionary* objects;
    Target* target;
    Method method;
    bool hasId;
    std::string id;
    bool hasAlias;
    std::string alias;
};

} // namespace Velmo::AppEngine
