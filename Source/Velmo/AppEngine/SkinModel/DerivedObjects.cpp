/*
 * Gives a skin object its companion entries: for an object "gain", ids such as "gain.min",
 * "gain.capturing" or "gain.ResetValue" are filed in the model. The exported Add calls put a set
 * together from small helpers, which ask the exposure about an id first and count a hidden one as
 * success. New wrappers pass through AddOwned, which files them and leaves them with the model, or
 * deletes them. They read their source object when asked instead of holding its values, so they
 * rely on that object staying alive while they are in use.
 */
#include "Velmo/AppEngine/SkinModel/DerivedObjects.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <functional>
#include <memory>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModelInterfaces.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/EventProviderMux.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParamToStringLink.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ReadOnlyString.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"

namespace Velmo::AppEngine::DerivedObjects
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::IConstStringInfo;
using CConstParamValue = DataModel::Objects::TConstCaptureValueWrapper<Core::IConstCapture, IConstParamInfo, CParamInfo, bool>;

// Without an exposure, all ids are accepted.
bool Accepts(ISkinModelExposure* exposure, const std::string& id)
{
    return exposure == nullptr || exposure->IsExposed(id.c_str());
}

DataModel::CModelObjectWrapper WrapperOf(ISkinModel& model)
{
    return DataModel::CModelObjectWrapper(model.GetPropertyInitializer(), nullptr, model.GetThreadInvoker());
}

// KeepObject takes a Core::IDestroy, so the adapter lets a type without that base be kept too,
// such as CStringLength below.
template <class T>
void Keep(ISkinModel& model, T* object)
{
    model.KeepObject(new CoreUtilities::TDestroyAdapter<T>(object));
}

// Adds the wrapper of `object` (as interface O); keeps the object when added, deletes it
// otherwise. The result is the add's.
template <class O, class T>
bool AddOwned(ISkinModel& model, const std::string& id, T* object)
{
    // The wrapper sees the object as O, which decides whether skins get a writable or a read-only
    // face. The T pointer remains for deleting and keeping.
    O* face = object;
    Runtime::IDynamicObject* dynamicObject = WrapperOf(model).CreateDynamicObject(face, 0, 2);
    if (dynamicObject == nullptr || !model.GetObjects().Add(id.c_str(), dynamicObject, 1))
    {
        // After a false result the pointer is dead. Callers return at once or skip the steps that
        // would use it.
        delete object;
        return false;
    }
    Keep(model, object);
    return true;
}

bool AddValueChanged(ISkinModel& model, const std::string& base, Core::IValueChangedEventProvider& object,
                     ISkinModelExposure* exposure)
{
    const std::string id = base + ".value_changed";
    // A hidden id is a choice and not a failure; true keeps it from spoiling the combined result
    // of a set.
    if (!Accepts(exposure, id))
        return true;
    // The event is part of the object, so it is entered with ownership 0.
    return model.AddEvent(id.c_str(), &object.GetValueChangedEvent(), nullptr, 0);
}

using CoreUtilities::CEventProviderMux;

// A read-only string over a getter, changing with a given event.
class CConstTextValue : public DataModel::Objects::CReadOnlyString
{
public:
    CConstTextValue(std::function<const char*()> getter, Core::IEventProvider& changed, const char* name)
        : CReadOnlyString(name), getter(std::move(getter)), changed(changed)
    {
        // The member is called through this because the parameter of the same name has been moved
        // from and is empty by now. The text at construction becomes the default; later values
        // come from the getter.
        info.SetDefaultValue(this->getter());
    }
    const char* GetValue() const override { return getter(); }
    // The event belongs to the source, which must outlive this object.
    Core::IEventProvider& GetValueChangedEvent() override { return changed; }

protected:
    std::function<const char*()> getter;
    Core::IEventProvider& changed;
};

// A read-only param over a getter, with a prepared descriptor, and its ".value_changed".
template <class Source, class G, class Getter>
bool AddConstParamValue(ISkinModel& model, const std::string& id, Source* source, Getter getter,
                        Core::IEventProvider* changed, const CParamInfo& info, ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
        return true;
    auto* wrapper = new DataModel::Objects::TConstCaptureValueWrapper<Source, IConstParamInfo, CParamInfo, G>(
        source, getter, changed);
    // The descriptor is copied, so callers can pass a local one and go on changing it for the next
    // entry.
    wrapper->GetInfo().CopyFrom(&info);
    // A refused wrapper has been deleted by AddOwned, so it cannot be used for the event entry
    // below.
    if (!AddOwned<DataModel::IConstCaptureParam>(model, id, wrapper))
        return false;
    AddValueChanged(model, id, *wrapper, exposure);
    return true;
}

// A writable string over a getter and a setter (a descriptor text written through).
class CTextValue : public CConstTextValue, public virtual DataModel::ICaptureString
{
public:
    CTextValue(std::function<const char*()> getter, std::function<void(const char*)> setter,
               Core::IEventProvider& changed, const char* name)
        : CConstTextValue(std::move(getter), changed, name), setter(std::move(setter))
    {
    }
    // Nothing is stored here. The setter changes the source, the next GetValue reads it back from
    // there, and listeners hear of it through the source's own event.
    void SetValue(const char* value) override { setter(value); }
    void SetValueFromText(const char* text) override { setter(text); }
    void BeginCapture() override { capture.BeginCapture(); }
    void EndCapture() override { capture.EndCapture(); }

private:
    std::function<void(const char*)> setter;
};

bool AddText(ISkinModel& model, const std::string& id, std::function<const char*()> getter,
             std::function<void(const char*)> setter, Core::IEventProvider& changed, const std::string& name,
             ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
        return true;
    auto* text = new CTextValue(std::move(getter), std::move(setter), changed, name.c_str());
    // Filed as the writable interface, where AddConstText files its string as the read-only one.
    if (!AddOwned<DataModel::ICaptureString>(model, id, text))
        return false;
    AddValueChanged(model, id, *text, exposure);
    return true;
}

// A param that reads and writes one number of a writable descriptor, with its own open range.
bool AddDescriptorValue(ISkinModel& model, const std::string& id, DataModel::Objects::IParamInfo* source,
                        double (IConstParamInfo::*getter)() const,
                        void (DataModel::Objects::IParamInfo::*setter)(double), Core::IEventProvider* changed,
                        const CParamInfo& info, ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
        return true;
    // The wrapper calls the getter and setter on the descriptor itself, so a skin that writes such
    // a param changes the original param's default, min or max.
    auto* wrapper = new DataModel::Objects::TCaptureValueWrapper<DataModel::Objects::IParamInfo, IConstParamInfo,
                                                                 CParamInfo, double, double>(source, getter, setter,
                                                                                             changed);
    wrapper->GetInfo().CopyFrom(&info);
    if (!AddOwned<DataModel::ICaptureParam>(model, id, wrapper))
        return false;
    AddValueChanged(model, id, *wrapper, exposure);
    return true;
}

bool AddConstText(ISkinModel& model, const std::string& id, std::function<const char*()> getter,
                  Core::IEventProvider& changed, const std::string& name, ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
        return true;
    auto* text = new CConstTextValue(std::move(getter), changed, name.c_str());
    if (!AddOwned<DataModel::IConstCaptureString>(model, id, text))
        return false;
    AddValueChanged(model, id, *text, exposure);
    return true;
}

bool AddInfo(ISkinModel& model, const std::string& id, const IConstParamInfo& info, ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
        return true;
    auto* dynamicObject = new Runtime::CDynamicObject();
    // The descriptor stays with the object it describes (0). The cast only serves the holder's
    // parameter type: the entry is registered under the read-only interface id.
    dynamicObject->AddInterface(new Core::TOwnership<IConstParamInfo>(const_cast<IConstParamInfo*>(&info), 0),
                                IConstParamInfo::InterfaceId);
    return model.GetObjects().Add(id.c_str(), dynamicObject, 1);
}

bool AddCapturing(ISkinModel& model, const std::string& base, Core::IConstCapture& object,
                  ISkinModelExposure* exposure)
{
    const std::string id = base + ".capturing";
    if (!Accepts(exposure, id))
        return true;
    // A value wrapper takes one change event, but capturing changes on two, begin and end. The mux
    // joins them into one.
    auto* mux = new CEventProviderMux(object.GetCaptureBeginEvent(), object.GetCaptureEndEvent());
    auto* wrapper = new CConstParamValue(&object, &Core::IConstCapture::IsCapturing, mux);
    CParamInfo& info = wrapper->GetInfo();
    info.SetType(0);
    // The flag is shown as a number: 0 when idle, 1 while capturing.
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(0);
    info.SetName((base + " Capturing").c_str());
    if (!AddOwned<DataModel::IConstCaptureParam>(model, id, wrapper))
    {
        // AddOwned has already deleted the wrapper that used the mux, which leaves only the mux to
        // free.
        delete mux;
        return false;
    }
    Keep(model, mux); // kept after the wrapper: it goes first
    // The object may be a view of a widget (a control's value), which goes before the model's
    // kept objects: the mux leaves its events when the model disconnects, before that.
    model.AddDisconnect(mux, 0);
    AddValueChanged(model, id, *wrapper, exposure);
    return true;
}

// Takes the command over on each path: it is deleted here when the id is hidden, and otherwise
// handed to the action with 1. Callers can therefore pass a fresh command and forget it.
bool AddAction(ISkinModel& model, const std::string& id, Core::ICommand* command, const char* name,
               const char* comment, ISkinModelExposure* exposure)
{
    if (!Accepts(exposure, id))
    {
        delete command;
        return true;
    }
    auto* action = new DataModel::Objects::CAction(command, 1);
    action->GetInfo().SetName(name);
    if (comment != nullptr)
        action->GetInfo().SetComment(comment);
    return AddOwned<DataModel::Objects::IConstAction>(model, id, action);
}

bool AddCaptureActions(ISkinModel& model, const std::string& base, Core::ICapture& object,
                       ISkinModelExposure* exposure)
{
    bool result = AddAction(model, base + ".BeginCapture",
                            new Core::TCommand<Core::ICapture>(&object, &Core::ICapture::BeginCapture), "Begin Capture",
                            nullptr, exposure);
    // The call stands left of && so that it runs even when the first one failed. With the operands
    // swapped, a refused BeginCapture would leave out EndCapture as well. The sets below combine
    // their results in the same way.
    result = AddAction(model, base + ".EndCapture",
                       new Core::TCommand<Core::ICapture>(&object, &Core::ICapture::EndCapture), "End Capture", nullptr,
                       exposure) &&
             result;
    return result;
}

// Each kind of writable object back to its descriptor's default.
void ResetToDefault(DataModel::ICaptureParam& object)
{
    object.SetValue(object.GetInfo().GetDefault());
}
void ResetToDefault(DataModel::ICaptureString& object)
{
    object.SetValue(object.GetInfo().GetDefaultValue());
}
void ResetToDefault(DataModel::ICaptureCurve& object)
{
    object.SetValue(object.GetInfo().GetDefaultFunction());
}
void ResetToDefault(DataModel::ICaptureSurface& object)
{
    object.SetValue(object.GetInfo().GetDefaultFunction());
}
void ResetToDefault(DataModel::ICaptureCustomProperty& object)
{
    object.SetValue(object.GetInfo().GetDefaultValue());
}
// Every member, member groups member by member.
void ResetToDefault(DataModel::IObjectsGroup& group);

// The ".ResetValue" action's command: resets one object (not owned) when executed.
template <class T>
class TResetCommand : public Core::ICommand
{
public:
    explicit TResetCommand(T* object) : object(object) {}
    void Execute() override
    {
        // The overload is chosen by T at compile time. The one for groups is declared above and
        // defined further down, as it needs the group walk.
        if (object != nullptr)
            ResetToDefault(*object);
    }

private:
    T* object;
};

template <class T>
bool AddReset(ISkinModel& model, const std::string& base, T* object, ISkinModelExposure* exposure)
{
    // The command holds a bare pointer, so the object has to stay alive as long as the action can
    // be run.
    return AddAction(model, base + ".ResetValue", new TResetCommand<T>(object), "Reset", "Reset To Default Value",
                     exposure);
}

// An object without metadata adds nothing. There is no result, so the sets cannot report
// attributes that were refused.
void AddMetadata(ISkinModel& model, const std::string& base, const DataModel::IConstObjectInfo& info,
                 ISkinModelExposure* exposure)
{
    if (const Runtime::INamedObjectsFactory* metadata = info.GetMetadata())
        model.AddMetadataObjects(base.c_str(), metadata, exposure);
}

// A holder of a string object that reads its byte length.
class CStringLength
{
public:
    explicit CStringLength(DataModel::IConstCaptureString& text) : text(text) {}
    int GetLength() const
    {
        const char* value = text.GetValue();
        // A null text counts as 0 and "abc" as 3. A character that takes two bytes counts as 2.
        return value == nullptr ? 0 : static_cast<int>(std::strlen(value));
    }

private:
    DataModel::IConstCaptureString& text;
};

bool AddStringDescriptors(ISkinModel& model, const std::string& base, DataModel::IConstCaptureString& text,
                          ISkinModelExposure* exposure)
{
    // The holder is kept before the param that reads it is made. Kept objects go last first, so
    // the param goes before its holder. The holder is made even when ".length" turns out to be
    // hidden.
    auto* length = new CStringLength(text);
    Keep(model, length);
    const char* name = text.GetInfo().GetName();
    // A std::string must not be built from null, so a missing name becomes empty and the shown
    // name is then just " Length".
    const std::string shown = name == nullptr ? "" : name;
    CParamInfo lengthInfo;
    lengthInfo.SetType(2);
    lengthInfo.SetMin(0);
    lengthInfo.SetMax(1e16);
    lengthInfo.SetDefault(0);
    lengthInfo.SetName((shown + " Length").c_str());
    // The length has no event of its own; it is announced whenever the text changes.
    bool result = AddConstParamValue<CStringLength, int>(model, base + ".length", length, &CStringLength::GetLength,
                                                         &text.GetValueChangedEvent(), lengthInfo, exposure);
    const IConstStringInfo& info = text.GetInfo();
    // The lambda refers to the descriptor itself, not to the local name, so it stays valid after
    // this function returns for as long as the text object lives.
    result = AddConstText(model, base + ".default", [&info] { return info.GetDefaultValue(); },
                          info.GetInfoChangedEvent(), shown + " Default", exposure) &&
             result;
    return result;
}

} // namespace

// Enters the companions of a string: length, default, capturing, metadata and the change event.
// With a null writable the capture and reset actions are left out. The id must not be null, since
// a std::string is made from it.
bool AddStringSet(ISkinModel& model, const char* id, DataModel::IConstCaptureString& text,
                  DataModel::ICaptureString* writable, ISkinModelExposure* exposure)
{
    const std::string base(id);
    bool result = AddStringDescriptors(model, base, text, exposure);
    result = AddCapturing(model, base, text, exposure) && result;
    AddMetadata(model, base, text.GetInfo(), exposure);
    if (writable != nullptr)
    {
        result = AddCaptureActions(model, base, *writable, exposure) && result;
        result = AddReset(model, base, writable, exposure) && result;
    }
    result = AddValueChanged(model, base, text, exposure) && result;
    return result;
}

namespace
{

// The param set; `capture` (the same object when it is a CCaptureParam) makes the descriptor
// objects writable and puts the capture and reset actions before the metadata.
bool AddParamSetOf(ISkinModel& model, const char* id, DataModel::IConstCaptureParam& param,
                   DataModel::ICaptureParam* writable, DataModel::Objects::CCaptureParam* capture,
                   ISkinModelExposure* exposure)
{
    const std::string base(id);
    const IConstParamInfo& info = param.GetInfo();
    // This is the one refusal that ends the set early. Later ones only turn the result false, and
    // the remaining entries are still tried.
    if (!AddInfo(model, base + ".info", info, exposure))
        return false;
    const std::string name = info.GetName() == nullptr ? "" : info.GetName();
    // The descriptor has a single change event for all its fields, so a change of the unit also
    // signals ".min", ".max" and the others.
    Core::IEventProvider& infoChanged = info.GetInfoChangedEvent();
    // The wrapper template wants a non-const source, but only const getters are called through
    // this pointer.
    auto* source = const_cast<IConstParamInfo*>(&info);
    bool result = true;

    if (capture != nullptr)
    {
        using DataModel::Objects::IParamInfo;
        IParamInfo* target = &capture->GetInfo();
        // The entries get the whole finite range of a double. With the param's own range, a skin
        // could not move the max above the present max.
        constexpr double kLowest = -1.7976931348623157e308;
        constexpr double kHighest = 1.7976931348623157e308;
        CParamInfo copy;
        // Starting from the param's descriptor carries over the fields that are not set below. A
        // param "Gain" from -12 to 12 gets a ".min" entry named "Gain Min" with the default -12
        // and the open range.
        copy.CopyFrom(&info);
        copy.SetName((name + " Default").c_str());
        copy.SetMin(kLowest);
        copy.SetMax(kHighest);
        result = AddDescriptorValue(model, base + ".default", target, &IConstParamInfo::GetDefault,
                                    &IParamInfo::SetDefault, &infoChanged, copy, exposure) && result;
        copy.SetName((name + " Min").c_str());
        // The limit at this moment becomes the entry's own default, so it stays the same when a
        // skin later writes another min.
        copy.SetDefault(info.GetMin());
        result = AddDescriptorValue(model, base + ".min", target, &IConstParamInfo::GetMin, &IParamInfo::SetMin,
                                    &infoChanged, copy, exposure) && result;
        copy.SetName((name + " Max").c_str());
        copy.SetDefault(info.GetMax());
        result = AddDescriptorValue(model, base + ".max", target, &IConstParamInfo::GetMax, &IParamInfo::SetMax,
                                    &infoChanged, copy, exposure) && result;
        // The lambdas hold the descriptor pointer by value and read or write the live text each
        // time.
        result = AddText(model, base + ".unit", [target] { return target->GetUnit(); },
                         [target](const char* unit) { target->SetUnit(unit); }, infoChanged, name + " Unit",
                         exposure) && result;
        result = AddText(model, base + ".name", [target] { return target->GetName(); },
                         [target](const char* text) { target->SetName(text); }, infoChanged, name + " Name",
                         exposure) && result;
    }
    else
    {
        CParamInfo copy;
        copy.CopyFrom(&info);
        copy.SetName((name + " Default").c_str());
        result = AddConstParamValue<IConstParamInfo, double>(model, base + ".default", source,
                                                             &IConstParamInfo::GetDefault, &infoChanged, copy,
                                                             exposure) && result;
        // The copy is taken afresh for each entry because the range is narrowed each time. For -12
        // to 12, ".min" gets -12 to -12; without a new copy, ".max" would start from that and end
        // up as 12 to -12.
        copy.CopyFrom(&info);
        copy.SetName((name + " Min").c_str());
        // A read-only limit has a range of just its own value. Range and default are fixed now,
        // while the value is read live from the descriptor.
        copy.SetMax(info.GetMin());
        copy.SetDefault(info.GetMin());
        result = AddConstParamValue<IConstParamInfo, double>(model, base + ".min", source, &IConstParamInfo::GetMin,
                                                             &infoChanged, copy, exposure) && result;
        copy.CopyFrom(&info);
        copy.SetName((name + " Max").c_str());
        copy.SetMin(info.GetMax());
        copy.SetDefault(info.GetMax());
        result = AddConstParamValue<IConstParamInfo, double>(model, base + ".max", source, &IConstParamInfo::GetMax,
                                                             &infoChanged, copy, exposure) && result;
        result = AddConstText(model, base + ".unit", [source] { return source->GetUnit(); }, infoChanged,
                              name + " Unit", exposure) && result;
        result = AddConstText(model, base + ".name", [source] { return source->GetName(); }, infoChanged,
                              name + " Name", exposure) && result;
    }

    // ".text_value": a string kept current by a link from the param, paused with the model.
    const std::string textId = base + ".text_value";
    if (Accepts(exposure, textId))
    {
        auto* text = new DataModel::Objects::CCaptureString("");
        text->GetInfo().SetName((name + " Value").c_str());
        // Skins get the string as read-only; the link made below writes to it through the
        // CCaptureString pointer.
        if (AddOwned<DataModel::IConstCaptureString>(model, textId, text))
        {
            AddValueChanged(model, textId, *text, exposure);
            AddStringDescriptors(model, textId, *text, exposure);
            AddCapturing(model, textId, *text, exposure);
            AddMetadata(model, textId, text->GetInfo(), exposure);
            // The link is made only after the string has been accepted, since a refused string is
            // already deleted.
            auto* link = new DataModel::Objects::CCaptureParamToStringLink(&param, text);
            link->GetDataToText().SetFormat("{text_value}");
            link->Enable(true);
            // The link goes over to the model (1), whereas the mux in AddCapturing is passed with
            // 0 because it has been kept already.
            model.AddDisconnectAndPause(link, 1);
        }
        else
            result = false;
    }
    result = AddCapturing(model, base, param, exposure) && result;
    // The lambda dereferences writable, so it may run only when that is set. A caller that passes
    // capture must therefore pass writable too, as AddCaptureParamSet does.
    auto addActions = [&] {
        result = AddCaptureActions(model, base, *writable, exposure) && result;
        result = AddReset(model, base, writable, exposure) && result;
    };
    if (capture != nullptr)
        addActions();
    AddMetadata(model, base, info, exposure);
    // The test on capture keeps the actions from being entered a second time for a CCaptureParam.
    if (writable != nullptr && capture == nullptr)
        addActions();
    result = AddValueChanged(model, base, param, exposure) && result;
    return result;
}

} // namespace

bool AddParamSet(ISkinModel& model, const char* id, DataModel::IConstCaptureParam& param,
                 DataModel::ICaptureParam* writable, ISkinModelExposure* exposure)
{
    // Without a capture object the descriptor entries are read-only, even when the param itself is
    // writable: a skin can then set the value but not its range.
    return AddParamSetOf(model, id, param, writable, nullptr, exposure);
}

bool AddCaptureParamSet(ISkinModel& model, const char* id, DataModel::Objects::CCaptureParam& param,
                        ISkinModelExposure* exposure)
{
    // One object fills all three roles: the param to read, the one to write, and the one whose
    // descriptor can be changed.
    return AddParamSetOf(model, id, param, &param, &param, exposure);
}

// The shared tail of the curve, surface and custom property sets. C is the read-only interface, W
// the writable one. No default or name entries are made, and a null writable leaves out the
// capture and reset actions.
template <class C, class W>
bool AddFunctionValueSet(ISkinModel& model, const std::string& base, C& object, W* writable,
                         ISkinModelExposure* exposure)
{
    bool result = AddCapturing(model, base, object, exposure);
    AddMetadata(model, base, object.GetInfo(), exposure);
    if (writable != nullptr)
    {
        result = AddCaptureActions(model, base, *writable, exposure) && result;
        result = AddReset(model, base, writable, exposure) && result;
    }
    result = AddValueChanged(model, base, object, exposure) && result;
    return result;
}

bool AddCurveSet(ISkinModel& model, const char* id, DataModel::IConstCaptureCurve& curve,
                 DataModel::ICaptureCurve* writable, ISkinModelExposure* exposure)
{
    const std::string base(id);
    const auto& info = curve.GetInfo();
    // A refused axis descriptor ends the set before the shared part; a hidden one counts as
    // entered and does not.
    if (!AddInfo(model, base + ".x_info", info.GetXInfo(), exposure) ||
        !AddInfo(model, base + ".y_info", info.GetYInfo(), exposure))
        return false;
    return AddFunctionValueSet(model, base, curve, writable, exposure);
}

bool AddSurfaceSet(ISkinModel& model, const char* id, DataModel::IConstCaptureSurface& surface,
                   DataModel::ICaptureSurface* writable, ISkinModelExposure* exposure)
{
    const std::string base(id);
    const auto& info = surface.GetInfo();
    // As for a curve, with a third descriptor for the z axis.
    if (!AddInfo(model, base + ".x_info", info.GetXInfo(), exposure) ||
        !AddInfo(model, base + ".y_info", info.GetYInfo(), exposure) ||
        !AddInfo(model, base + ".z_info", info.GetZInfo(), exposure))
        return false;
    return AddFunctionValueSet(model, base, surface, writable, exposure);
}

bool AddCustomPropertySet(ISkinModel& model, const char* id, DataModel::IConstCaptureCustomProperty& property,
                          DataModel::ICaptureCustomProperty* writable, ISkinModelExposure* exposure)
{
    // A custom property has no axis descriptors to enter, so the shared part is the whole set.
    return AddFunctionValueSet(model, std::string(id), property, writable, exposure);
}

namespace
{

// A group met again while it is being reset (one that contains itself) is skipped with an
// error.
void ResetGroup(DataModel::IObjectsGroup& target, std::vector<const DataModel::IObjectsGroup*>& active)
{
    // The list holds the path from the outermost group down to the present one, not all groups
    // seen so far. If A holds B and C, and both hold D, then D is reset twice; if D holds A, A is
    // found on the path and skipped.
    if (std::find(active.begin(), active.end(), &target) != active.end())
    {
        const char* name = target.GetInfo().GetName();
        // A null name is replaced because a %s in the format must not receive null.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "group '%s' contains itself; its reset does not go round again",
                                     name != nullptr ? name : "");
        return;
    }
    // Entered before the members are walked, so that a group that is its own direct member is
    // caught as well.
    active.push_back(&target);
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> members(target.GetContent().CreateIterator());
    if (members)
    {
        namespace Ids = DataModel::InterfaceIds;
        for (members->Begin(); !members->IsAtEnd(); members->Next())
        {
            Runtime::IDynamicObject* member = members->Get();
            if (member == nullptr)
                continue;
            // The first interface found decides, and a member gets at most one reset. A nested
            // group goes down one level with the same path list. A member that offers none of
            // these interfaces, such as a read-only param, is left alone.
            if (auto* inner = static_cast<DataModel::IObjectsGroup*>(member->GetInterface(Ids::ObjectsGroup)))
                ResetGroup(*inner, active);
            else if (auto* p = static_cast<DataModel::ICaptureParam*>(member->GetInterface(Ids::CaptureParam)))
                ResetToDefault(*p);
            else if (auto* t = static_cast<DataModel::ICaptureString*>(member->GetInterface(Ids::CaptureString)))
                ResetToDefault(*t);
            else if (auto* c = static_cast<DataModel::ICaptureCustomProperty*>(
                         member->GetInterface(Ids::CaptureCustomProperty)))
                ResetToDefault(*c);
            else if (auto* f = static_cast<DataModel::ICaptureCurve*>(member->GetInterface(Ids::CaptureCurve)))
                ResetToDefault(*f);
            else if (auto* b = static_cast<DataModel::ICaptureSurface*>(member->GetInterface(Ids::CaptureSurface)))
                ResetToDefault(*b);
        }
    }
    // Taking the group off again lets it be reset when it turns up on another branch. No return
    // lies between the push and this line, so the two stay paired.
    active.pop_back();
}

void ResetToDefault(DataModel::IObjectsGroup& group)
{
    // Each reset starts with an empty path, so nothing is carried from one run of the action to
    // the next.
    std::vector<const DataModel::IObjectsGroup*> active;
    ResetGroup(group, active);
}

} // namespace

// Enters capturing, metadata and the change event for a group, plus the actions when it is
// writable. The members get no entries here; a reset reaches them through ResetGroup when the
// action is run.
bool AddGroupSet(ISkinModel& model, const char* id, DataModel::IConstObjectsGroup& group,
                 DataModel::IObjectsGroup* writable, ISkinModelExposure* exposure)
{
    const std::string base(id);
    bool result = AddCapturing(model, base, group, exposure);
    AddMetadata(model, base, group.GetInfo(), exposure);
    if (writable != nullptr)
    {
        result = AddCaptureActions(model, base, *writable, exposure) && result;
        // With a group pointer the command picks the overload that walks the members.
        result = AddReset(model, base, writable, exposure) && result;
    }
    result = AddValueChanged(model, base, group, exposure) && result;
    return result;
}

// An action gets its running flag, its name and its metadata. It has no capture or reset entries,
// as the set takes it only through the read-only interface.
bool AddActionSet(ISkinModel& model, const char* id, DataModel::Objects::IConstAction& action,
                  ISkinModelExposure* exposure)
{
    const std::string base(id);
    const auto& info = action.GetInfo();
    const std::string name = info.GetName() == nullptr ? "" : info.GetName();
    bool result = true;
    const std::string runningId = base + ".running";
    if (Accepts(exposure, runningId))
    {
        using CRunning = DataModel::Objects::TConstCaptureValueWrapper<DataModel::Objects::IConstAction,
                                                                        IConstParamInfo, CParamInfo, bool>;
        // The flag is read from the action when asked and announced by the action's own running
        // event, so no mux is needed here.
        auto* running = new CRunning(&action, &DataModel::Objects::IConstAction::IsRunning,
                                     &action.GetRunningChangedEvent());
        CParamInfo& runningInfo = running->GetInfo();
        runningInfo.SetType(0);
        runningInfo.SetMin(0);
        runningInfo.SetMax(1);
        runningInfo.SetDefault(0);
        runningInfo.SetName((name + " Running").c_str());
        // The value is shown as a word: 0 gives "stopped" and 1 gives "running". The new converter
        // is handed to the descriptor (1).
        runningInfo.SetValueToText(new DataModel::Objects::CEnumToText("stopped;running", 0, false), 1);
        // A refused wrapper is already deleted, so its event is entered only after success.
        if (AddOwned<DataModel::IConstCaptureParam>(model, runningId, running))
            AddValueChanged(model, runningId, *running, exposure);
        else
            result = false;
    }
    // The lambda copies this pointer to the action's descriptor, so the name is read live and
    // needs the action to stay alive.
    auto* source = &info;
    result = AddConstText(model, base + ".name", [source] { return source->GetName(); }, info.GetInfoChangedEvent(),
                          name + " Name", exposure) && result;
    AddMetadata(model, base, info, exposure);
    return result;
}

} // namespace Velmo::AppEngine::DerivedObjects
