// PARAM_SELECTOR, STRING_SELECTOR, PROPERTY_SELECTOR and their read-only forms: a selector
// over the listed objects, filled when the model is built, and its derived id.selected_index
// (and id.is_target_valid for the read-only param selector).

#include <string>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/ObjectSelector.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::DataModel::Detail
{

// Tells whether selecting `start` would close a loop, by following each selector's current
// selection. With self A and the chain B, C, A it returns true at the third step; with B, C and
// then nothing it returns false. A loop B, C, B that never meets A runs into the step limit and
// also counts as leading back.
bool LeadsBackTo(const ISelectorChain* start, const ISelectorChain* self)
{
    // A chain longer than this is a cycle that does not pass through `self`: it ends too.
    for (int steps = 0; start != nullptr && steps < 1024; ++steps)
    {
        if (start == self)
            return true;
        start = start->GetSelectedSelector();
    }
    // Null here means the chain ended by itself. A chain of 1024 selectors still passes, while a
    // 1025th makes the answer true.
    return start != nullptr;
}

// Reports only; leaving the target unselected is up to the caller.
void ReportSelectorCycle(int index)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                 "selector: target %d leads back to the selector, not selected", index);
}

} // namespace Velmo::DataModel::Detail

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;

using ParamSelector = DataModel::TCaptureObjectSelector<DataModel::ICaptureParam, DataModel::IConstCaptureParam,
                                                        CParamInfo>;
using ConstParamSelector =
    DataModel::TConstCaptureObjectSelector<DataModel::IConstCaptureParam, CParamInfo, DataModel::IConstCaptureParam>;
using StringSelector = DataModel::TCaptureObjectSelector<DataModel::ICaptureString, DataModel::IConstCaptureString,
                                                         DataModel::Objects::CStringInfo>;
using ConstStringSelector =
    DataModel::TConstCaptureObjectSelector<DataModel::IConstCaptureString, DataModel::Objects::CStringInfo,
                                           DataModel::IConstCaptureString>;
using PropertySelector =
    DataModel::TCaptureObjectSelector<DataModel::ICaptureCustomProperty, DataModel::IConstCaptureCustomProperty,
                                      DataModel::Objects::CCustomPropertyInfo>;
using ConstPropertySelector =
    DataModel::TConstCaptureObjectSelector<DataModel::IConstCaptureCustomProperty,
                                           DataModel::Objects::CCustomPropertyInfo,
                                           DataModel::IConstCaptureCustomProperty>;

// `kind` serves the error messages alone, while `listName` is both the attribute that is read and
// the name shown when it is empty.
struct SSelectorWords
{
    const char* kind;     // "param", "string", "property"
    const char* listName; // the attribute listing the targets
};

// Builds one selector; `add` enters it into the model. Only the read-only param selector
// (`readsWeak`) reads "weak_link" and builds id.is_target_valid.
template <class Selector, class Target, class Add>
bool StartSelector(CSkinModelFactory& factory, const Attributes& attributes, const SSelectorWords& words,
                   bool readsWeak, Add add)
{
    using Base = typename Selector::SelectorBase;
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        factory.LogError(std::string("Cannot create ") + words.kind + " selector, id field is empty.");
        return false;
    }
    CSkinModelExposure* filter = factory.GetObjectFilter();
    ISkinModel* model = factory.GetSkinModel();
    // An id the filter refuses is a normal case, not an error: nobody needs the object, so the
    // element succeeds without building it. The empty id was ruled out above because it could not
    // be told apart from a refusal afterwards.
    if (!factory.BuildsElementObject(id) || model == nullptr)
        return true;
    auto* selector = new Selector();
    // The model keeps the selector even when it refuses the id: disconnected either way.
    const bool added = add(*model, id, selector, filter);
    model->AddDisconnect(selector, 0);
    if (!added)
        return false;

    // Checked after the selector has entered the model, so an empty list fails the element but
    // leaves a selector without targets behind.
    const char* list = attributes.GetValue(words.listName);
    if (ModelAttributes::IsEmptyText(list))
    {
        factory.LogError(std::string("Cannot create ") + words.kind + " selector, " + words.listName +
                         " field is empty.");
        return false;
    }
    // The attribute is read only where it has a meaning. For the other selectors `weak` stays
    // false and each link command gets true as its last argument.
    const bool weak = readsWeak && ModelAttributes::ReadAttribute(attributes, ModelAttributes::Rules::kWeakLink).flag;
    // Every ";"-separated item counts, empty ones included.
    const std::vector<std::string> items = ModelAttributes::SplitPieces(list);
    // Targets may be declared further down in the document, so each is queued as a link command
    // instead of being looked up now. The commands are queued in list order: "gain;;mix" queues
    // three of them and passes 3 as the number of items below.
    for (const std::string& item : items)
        factory.AddLinkCommand(new TConnectCommand<Base, Target>(factory.GetObjectsDictionary(), selector,
                                                                 &Base::AddTarget, item.c_str(), !weak));

    // Filled by the selected-index call and used by the target-valid call below, so the order of
    // the two matters. The casts to Base are needed because the member pointers belong to Base.
    Core::IEventProvider* indexChanged = nullptr;
    bool result = DerivedParams::AddSelectedIndexParam(factory, attributes, *static_cast<Base*>(selector),
                                                       &Base::GetSelectedIndex, &Base::SetSelectedIndex,
                                                       static_cast<int>(items.size()),
                                                       &indexChanged);
    // The call comes before `&& result`, so id.is_target_valid is still attempted when the index
    // param failed.
    if (readsWeak)
        result = DerivedParams::AddIsTargetValidParam(factory, attributes, *static_cast<Base*>(selector),
                                                      &Base::IsTargetValid, indexChanged) &&
                 result;
    return result;
}

} // namespace

// The lambda is what ties the shared builder to one Add method of the model, since these methods
// differ by object type. The ids listed here also have to be recorded in the pre-parse, by
// PreObjectAndParamIds; otherwise the object filter may refuse the targets and linking would not
// find them.
bool CSkinModelFactory::StartParamSelector(const Attributes& attributes)
{
    return StartSelector<ParamSelector, DataModel::ICaptureParam>(
        *this, attributes, {"param", "param_ids"}, false,
        [](ISkinModel& model, const char* id, ParamSelector* selector, CSkinModelExposure* filter) {
            return model.AddParam(id, selector, filter, 1);
        });
}

// The true argument turns on weak_link and id.is_target_valid. Targets are taken through the
// read-only interface, so the selector offers no way to write to the selected param.
bool CSkinModelFactory::StartConstParamSelector(const Attributes& attributes)
{
    return StartSelector<ConstParamSelector, DataModel::IConstCaptureParam>(
        *this, attributes, {"param", "param_ids"}, true,
        [](ISkinModel& model, const char* id, ConstParamSelector* selector, CSkinModelExposure* filter) {
            return model.AddConstParam(id, selector, filter, 1);
        });
}

// Uses its own list attribute, string_ids, which is why the pre-parse has a separate handler for
// string selectors, PreStringAndParamIds.
bool CSkinModelFactory::StartStringSelector(const Attributes& attributes)
{
    return StartSelector<StringSelector, DataModel::ICaptureString>(
        *this, attributes, {"string", "string_ids"}, false,
        [](ISkinModel& model, const char* id, StringSelector* selector, CSkinModelExposure* filter) {
            return model.AddString(id, selector, filter, 1);
        });
}

// Reads the same list as the writable form but links its targets as read-only strings and enters
// the model through AddConstString.
bool CSkinModelFactory::StartConstStringSelector(const Attributes& attributes)
{
    return StartSelector<ConstStringSelector, DataModel::IConstCaptureString>(
        *this, attributes, {"string", "string_ids"}, false,
        [](ISkinModel& model, const char* id, ConstStringSelector* selector, CSkinModelExposure* filter) {
            return model.AddConstString(id, selector, filter, 1);
        });
}

// Properties are listed in object_ids rather than in a list of their own; the pre-parse handler
// shared with the param selectors records that attribute too.
bool CSkinModelFactory::StartPropertySelector(const Attributes& attributes)
{
    return StartSelector<PropertySelector, DataModel::ICaptureCustomProperty>(
        *this, attributes, {"property", "object_ids"}, false,
        [](ISkinModel& model, const char* id, PropertySelector* selector, CSkinModelExposure* filter) {
            return model.AddCustomProperty(id, selector, filter, 1);
        });
}

// The read-only form neither reads weak_link nor gets id.is_target_valid, as the false argument
// shows.
bool CSkinModelFactory::StartConstPropertySelector(const Attributes& attributes)
{
    return StartSelector<ConstPropertySelector, DataModel::IConstCaptureCustomProperty>(
        *this, attributes, {"property", "object_ids"}, false,
        [](ISkinModel& model, const char* id, ConstPropertySelector* selector, CSkinModelExposure* filter) {
            return model.AddConstCustomProperty(id, selector, filter, 1);
        });
}

} // namespace Velmo::AppEngine
