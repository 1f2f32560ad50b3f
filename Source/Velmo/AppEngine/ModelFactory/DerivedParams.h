#pragma once

// Derived params of model objects: a property of an object that a skin watches or changes
// (id.paused, id.selected_index, id.count ...) published as a param of its own under the
// element's id, a point, the attribute prefix and a suffix. The param reads and writes the
// owner through its getter and setter; it is built only when the element has an id and the
// object filter accepts the name, and the model owns it. Its descriptor takes the element's
// attributes under the suffix and a point ("paused.name" names id.paused), then the fixed
// parts of its kind. Each builder returns false when the attributes or the registration
// reported an error; a refused name builds nothing and succeeds.

#include <functional>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::Core
{
class ICapture;
class ICommand;
class IEventProvider;
} // namespace Velmo::Core

namespace Velmo::DataModel::Objects
{
class CParamValueToText;
}

namespace Velmo::AppEngine::DerivedParams
{

using Attributes = Containers::IConstNamedAttributes;

// The kind of value a derived param holds (its descriptor's type).
enum class EParamType : int
{
    kTwoState = 0,
    kInteger = 1,
    kReal = 2,
};

// The fixed part of a derived param's descriptor.
struct SFixed
{
    const char* suffix;
    EParamType type;
    double min;
    double max;
    double defaultValue;
    const char* words = nullptr; // two-state texts, the first for 0
    // The element's ".min", ".max" and ".default" (after the suffix) win over the fixed range.
    bool rangeAttributes = false;
    // No element attribute is read (fixed descriptors).
    bool noAttributes = false;
    const char* unit = nullptr;
};

// id + "." + prefix + suffix, or "" when the element has no id, the factory has no skin
// model or the object filter refuses the name.
std::string NameFor(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const char* suffix);

// The descriptor of a derived param named `name`; false when the attributes reported an error.
bool PrepareInfo(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const SFixed& fixed,
                 const std::string& name, DataModel::Objects::CParamInfo& info);

// A writable derived param over owner's getter and setter; `event` is the owner's change
// event of that property, or null for one of the param's own (notified on every write).
// `changed`, when given, receives the param's change event once the model took it.
template <class Owner, class S, class G, class GetterOwner, class SetterOwner, class R>
bool AddParam(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const SFixed& fixed,
              Owner& owner, G (GetterOwner::*getter)() const, R (SetterOwner::*setter)(S),
              Core::IEventProvider* event, Core::IEventProvider** changed = nullptr)
{
    const std::string name = NameFor(factory, attributes, prefix, fixed.suffix);
    if (name.empty())
        return true;
    DataModel::Objects::CParamInfo info(2, 0, 0, 0);
    const bool result = PrepareInfo(factory, attributes, prefix, fixed, name, info);
    using Wrapper = DataModel::Objects::TCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo,
                                                             DataModel::Objects::CParamInfo, S, G>;
    auto* wrapper = new Wrapper(&owner, getter, setter, event);
    wrapper->GetInfo() = info;
    if (!factory.GetSkinModel()->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1))
        return false;
    if (changed != nullptr)
        *changed = &wrapper->GetValueChangedEvent();
    return result;
}

// The read-only form.
template <class Owner, class G, class GetterOwner>
bool AddConstParam(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const SFixed& fixed,
                   Owner& owner, G (GetterOwner::*getter)() const, Core::IEventProvider* event)
{
    const std::string name = NameFor(factory, attributes, prefix, fixed.suffix);
    if (name.empty())
        return true;
    DataModel::Objects::CParamInfo info(2, 0, 0, 0);
    const bool result = PrepareInfo(factory, attributes, prefix, fixed, name, info);
    using Wrapper = DataModel::Objects::TConstCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo,
                                                                  DataModel::Objects::CParamInfo, G>;
    auto* wrapper = new Wrapper(&owner, getter, event);
    wrapper->GetInfo() = info;
    return factory.GetSkinModel()->AddConstParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
}

// id.paused of an over-time curve or surface: "running;paused", default the current state.
template <class Owner, class GetterOwner, class SetterOwner, class R>
bool AddPausedParam(CSkinModelFactory& factory, const Attributes& attributes, Owner& owner,
                    bool (GetterOwner::*isPaused)() const, R (SetterOwner::*setPaused)(bool))
{
    const SFixed fixed{.suffix = "paused",
                       .type = EParamType::kTwoState,
                       .min = 0,
                       .max = 1,
                       .defaultValue = (owner.*isPaused)() ? 1.0 : 0.0,
                       .words = "running;paused"};
    return AddParam(factory, attributes, nullptr, fixed, owner, isPaused, setPaused, nullptr);
}

// id.selected_index of a selector over `itemCount` items: -1 .. itemCount - 1, default 0;
// `changed`, when given, receives its change event once built.
template <class Owner, class GetterOwner, class SetterOwner, class R>
bool AddSelectedIndexParam(CSkinModelFactory& factory, const Attributes& attributes, Owner& owner,
                           int (GetterOwner::*getIndex)() const, R (SetterOwner::*setIndex)(int), int itemCount,
                           Core::IEventProvider** changed = nullptr)
{
    const SFixed fixed{.suffix = "selected_index",
                       .type = EParamType::kInteger,
                       .min = -1,
                       .max = static_cast<double>(itemCount) - 1,
                       .defaultValue = 0};
    return AddParam(factory, attributes, nullptr, fixed, owner, getIndex, setIndex, nullptr, changed);
}

// id.is_target_valid of a read-only param selector; `event` is that of id.selected_index
// when it was built, else null.
template <class Owner, class GetterOwner>
bool AddIsTargetValidParam(CSkinModelFactory& factory, const Attributes& attributes, Owner& owner,
                           bool (GetterOwner::*isValid)() const, Core::IEventProvider* event)
{
    const SFixed fixed{
        .suffix = "is_target_valid", .type = EParamType::kTwoState, .min = 0, .max = 1, .defaultValue = 0};
    return AddConstParam(factory, attributes, nullptr, fixed, owner, isValid, event);
}

// The fixed descriptor of a collection's id.count.
bool PrepareCountInfo(CSkinModelFactory& factory, const Attributes& attributes, const std::string& name,
                      int minCount, int maxCount, int count, DataModel::Objects::CParamInfo& info);

// `name` (id.<prefix>value_format of a param) over the param's number format: a string
// reading the format text between "%" and "f" (".3" for "%.3f"); a written text that is not
// a valid one counts as empty ("%.1f"). `refresh` (may be empty) runs after every write,
// so that the param's texts follow at once. `format` must outlive the model's objects.
bool AddValueFormatString(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix,
                          const std::string& name, DataModel::Objects::CParamValueToText& format,
                          std::function<void()> refresh);

// "alive": the skin model's enable state ("asleep;alive", default 1), when the filter
// accepts it, no object has that name yet and the factory has no target model.
bool AddAliveParam(CSkinModelFactory& factory);

// "gui.BeginCapture", "gui.EndCapture" and "gui.capturing" over the capture of the widget
// hosting the skin, each when the filter accepts it and no object has that name yet; none
// with a target model.
bool AddGuiCaptureObjects(CSkinModelFactory& factory, Core::ICapture& capture);

} // namespace Velmo::AppEngine::DerivedParams
