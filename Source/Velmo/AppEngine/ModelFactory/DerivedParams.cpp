/*
 * Builds the secondary objects that accompany a model element: infos for derived params, a text
 * property for a number format, the alive param and the GUI capture objects. Callers get a name,
 * let a Prepare function fill the info from fixed values and attributes, and then register a
 * wrapper in the skin model. The wrappers keep no value of their own but call back into the object
 * they were given, so that object, and helpers such as the event mux, must live as long as they
 * do. Skipping an unwanted object counts as success.
 */
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"

#include <memory>
#include <utility>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ElementExposure.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/CoreUtilities/EventProviderMux.h"
#include "Velmo/GUIWidgets/ActionWrapper.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/StringInfo.h"

namespace Velmo::AppEngine::DerivedParams
{

namespace
{

using DataModel::Objects::CParamInfo;
using ModelAttributes::Prefixed;

// Whether the name may be built: accepted by the filter and not taken yet.
bool Wanted(const CSkinModelFactory& factory, const char* name)
{
    // The filter is asked first, so a refused name never reaches the dictionary.
    if (!factory.AcceptsId(name))
        return false;
    // Without a dictionary no name can be taken, so an accepted name is wanted.
    const IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    return objects == nullptr || objects->Find(name) == nullptr;
}

// The number format of a param seen as a text property.
class CValueFormatOwner
{
public:
    // The converter is held by reference and has to outlive this object. The refresh function may
    // be empty.
    CValueFormatOwner(DataModel::Objects::CParamValueToText& format, std::function<void()> refresh)
        : format(format), refresh(std::move(refresh))
    {
    }
    const char* GetFormat() const { return format.GetValueFormat(); }
    void SetFormat(const char* text)
    {
        using DataModel::Objects::CParamValueToText;
        // Null is tested first, so neither the validity check nor the dereference sees it. Text
        // that the converter rejects is handled like empty text instead of keeping the former
        // format.
        if (text == nullptr || !CParamValueToText::IsValidValueFormat(text) || *text == '\0')
        {
            // An empty format text means "%.1f", whatever the converter held before.
            format.SetFormat("%.1f");
            format.SetValueFormat("");
        }
        else
            format.SetValueFormat(text);
        // Runs after both branches, since falling back to the default changes the shown text as
        // well.
        if (refresh)
            refresh();
    }

private:
    DataModel::Objects::CParamValueToText& format;
    std::function<void()> refresh;
};

} // namespace

std::string NameFor(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const char* suffix)
{
    return OpenElementExposure(factory, attributes).SkinObjectName(Prefixed(prefix, suffix));
}

// The order of the steps decides who wins. With rangeAttributes the fixed numbers go in first and
// the attributes may replace them; otherwise the attributes are read first and the fixed numbers
// overwrite them. The flag noAttributes matters only in the second case.
bool PrepareInfo(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix, const SFixed& fixed,
                 const std::string& name, CParamInfo& info)
{
    info.SetName(name.c_str());
    const std::string attribute = Prefixed(prefix, fixed.suffix);
    bool result = true;
    if (fixed.rangeAttributes)
    {
        // These act as defaults: with a fixed range of 0 to 10, a maximum given in the attributes
        // replaces the 10, and without one the 10 stays.
        info.SetMin(fixed.min);
        info.SetMax(fixed.max);
        info.SetDefault(fixed.defaultValue);
        if (fixed.unit != nullptr)
            info.SetUnit(fixed.unit);
        result = factory.ReadParamRangeAttributes(info, attributes, attribute.c_str());
    }
    else
    {
        if (!fixed.noAttributes)
            result = factory.ReadDerivedInfoAttributes(info, attributes, attribute.c_str());
        // Set after the attributes, so a document can't change the range or the default of such a
        // param. A unit is forced only if the fixed description has one.
        info.SetMin(fixed.min);
        info.SetMax(fixed.max);
        info.SetDefault(fixed.defaultValue);
        if (fixed.unit != nullptr)
            info.SetUnit(fixed.unit);
    }
    // Words and type come last in both cases, so they hold whatever the attributes said.
    if (fixed.words != nullptr)
        info.SetValueToText(new DataModel::Objects::CEnumToText(fixed.words, 0, false), 1);
    info.SetType(static_cast<int>(fixed.type));
    return result;
}

// The limits and the count are only starting values, because the fixed description below turns
// rangeAttributes on. The prefix is null, so the attribute name is built from the suffix alone.
bool PrepareCountInfo(CSkinModelFactory& factory, const Attributes& attributes, const std::string& name,
                      int minCount, int maxCount, int count, CParamInfo& info)
{
    const SFixed fixed{.suffix = "count",
                       .type = EParamType::kInteger,
                       .min = static_cast<double>(minCount),
                       .max = static_cast<double>(maxCount),
                       .defaultValue = static_cast<double>(count),
                       .rangeAttributes = true};
    const bool result = PrepareInfo(factory, attributes, nullptr, fixed, name, info);
    // Shows counts without decimals, 12 as "12". It has to follow PrepareInfo, which might
    // otherwise put another converter in its place.
    info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);

    // Restored before the items it counts.
    CParamInfo priority(0, 0, 1, 1);
    priority.SetName("Priority");
    priority.SetValueToText(new DataModel::Objects::CEnumToText("Off;On", 0, false), 1);
    priority.SetType(0);
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddParamAttribute("persistence_priority", priority);
    // Metadata already in the info is merged into the new set before SetMetadata installs that
    // set; without this step, whatever the attributes supplied would be lost.
    if (const Runtime::IClonableNamedObjectsFactory* read = info.GetMetadata())
        metadata.AddFactory(*read);
    info.SetMetadata(&metadata);
    return result;
}

// The skin model is used without a check, so callers must have one whenever the name is not empty.
bool AddValueFormatString(CSkinModelFactory& factory, const Attributes& attributes, const char* prefix,
                          const std::string& name, DataModel::Objects::CParamValueToText& format,
                          std::function<void()> refresh)
{
    // An empty name means that no property is wanted, which is not a failure.
    if (name.empty())
        return true;
    DataModel::Objects::CStringInfo info;
    info.SetName(name.c_str());
    const bool result =
        factory.ReadDerivedInfoAttributes(info, attributes, Prefixed(prefix, "value_format").c_str());
    // Comes after the attributes, so the default is the format in use at build time and not one
    // from the document.
    info.SetDefaultValue(format.GetFormat());

    auto* owner = new CValueFormatOwner(format, std::move(refresh));
    // The wrapper below keeps only a raw pointer to the owner, so the model takes the owner into
    // its keeping.
    factory.GetSkinModel()->KeepObject(new CoreUtilities::TDestroyAdapter<CValueFormatOwner>(owner));
    using Wrapper = DataModel::TCaptureValueWrapper<CValueFormatOwner, DataModel::Objects::IConstStringInfo,
                                                    DataModel::Objects::CStringInfo, const char*, const char*,
                                                    DataModel::DefaultGetValueConverter<const char*, const char*, const char*>>;
    // Writes go through SetFormat, so a format changed at run time gets the same fallback and
    // refresh.
    auto* wrapper = new Wrapper(owner, &CValueFormatOwner::GetFormat, &CValueFormatOwner::SetFormat);
    wrapper->GetInfo() = info;
    return factory.GetSkinModel()->AddString(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
}

// Built only for a factory that has a skin model and no target model, and only while the name is
// free, so an element that took the id "alive" earlier keeps it.
bool AddAliveParam(CSkinModelFactory& factory)
{
    ISkinModel* model = factory.GetSkinModel();
    if (model == nullptr || factory.GetTargetModel() != nullptr || !Wanted(factory, "alive"))
        return true;
    CParamInfo info(0, 0, 1, 1);
    info.SetName("alive");
    info.SetValueToText(new DataModel::Objects::CEnumToText("asleep;alive", 0, false), 1);
    info.SetType(0);
    using Wrapper = DataModel::Objects::TCaptureValueWrapper<Core::IEnable, DataModel::Objects::IConstParamInfo,
                                                             CParamInfo, bool, bool>;
    // The reference to the base interface gives the wrapper an object of the type that the member
    // pointers and the event belong to.
    Core::IEnable& enable = *model;
    // Reading asks the model whether it is enabled and writing enables or disables it, while the
    // changed event tells listeners about switches made elsewhere. The param therefore can't drift
    // from the model's state.
    auto* wrapper = new Wrapper(&enable, &Core::IConstEnable::IsEnabled, &Core::IEnable::Enable,
                                &enable.GetEnableChangedEvent());
    wrapper->GetInfo() = info;
    return model->AddParam("alive", wrapper, factory.GetObjectFilter(), 1);
}

// The capture object is stored by address in both actions and in the param, so it must outlive the
// model's use of them.
bool AddGuiCaptureObjects(CSkinModelFactory& factory, Core::ICapture& capture)
{
    ISkinModel* model = factory.GetSkinModel();
    if (model == nullptr || factory.GetTargetModel() != nullptr)
        return true;
    using Action = DataModel::Objects::TActionWrapper<Core::ICapture>;
    bool result = true;
    // Each of the three names is checked by itself, so one that is refused or taken doesn't keep
    // the others from being added. A failed add likewise only clears the result.
    if (Wanted(factory, "gui.BeginCapture"))
        result = model->AddAction("gui.BeginCapture", new Action(&capture, &Core::ICapture::BeginCapture),
                                  factory.GetObjectFilter(), 1) &&
                 result;
    if (Wanted(factory, "gui.EndCapture"))
        result = model->AddAction("gui.EndCapture", new Action(&capture, &Core::ICapture::EndCapture),
                                  factory.GetObjectFilter(), 1) &&
                 result;
    if (Wanted(factory, "gui.capturing"))
    {
        // The param has room for one change event, but its value changes at two moments, so the
        // mux joins begin and end. With only the begin event, listeners would not hear that a
        // capture has ended.
        auto* mux = new CoreUtilities::CEventProviderMux(capture.GetCaptureBeginEvent(), capture.GetCaptureEndEvent());
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CoreUtilities::CEventProviderMux>(mux));
        CParamInfo info(0, 0, 1, 0);
        info.SetName("User Capture");
        info.SetComment("Reflects the state of GUI user capture");
        info.SetType(0);
        using Wrapper = DataModel::Objects::TConstCaptureValueWrapper<Core::IConstCapture,
                                                                      DataModel::Objects::IConstParamInfo, CParamInfo, bool>;
        // Going through the const interface keeps the param read-only: a capture is started and
        // ended by the two actions, and the param just reports it.
        Core::IConstCapture& state = capture;
        auto* wrapper = new Wrapper(&state, &Core::IConstCapture::IsCapturing, mux);
        wrapper->GetInfo() = info;
        result = model->AddConstParam("gui.capturing", wrapper, factory.GetObjectFilter(), 1) && result;
    }
    return result;
}

} // namespace Velmo::AppEngine::DerivedParams
