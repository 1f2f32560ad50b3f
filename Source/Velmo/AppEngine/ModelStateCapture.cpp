// Capturing a model state from live objects and applying it back (operations of
// CModelState, kept apart from its stored form).

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/MetadataItemPersistentProxy.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"

namespace Velmo::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::IConstObjectInfo;
using Runtime::IConstDynamicObjectsDictionary;
using Runtime::IDynamicObject;
namespace Ids = DataModel::InterfaceIds;

namespace
{

constexpr char kCountSuffix[] = ".count";
constexpr char kMetaSuffix[] = ".meta";
// The terminating zero is taken off: ".count" gives 7 - 1 = 6 and ".meta" gives 6 - 1 = 5.
constexpr std::size_t kCountSuffixLength = sizeof(kCountSuffix) - 1;
constexpr std::size_t kMetaSuffixLength = sizeof(kMetaSuffix) - 1;

const DataModel::IDataModelPersistencyPolicy& Policy()
{
    return DataModel::CDataModelPersistencyPolicy::GetDefault();
}

template <class I>
I* Query(IDynamicObject& object, const char* interfaceId)
{
    return static_cast<I*>(object.GetInterface(interfaceId));
}

// The object name of an item named "<object name><suffix>"; false for a name too short to
// hold the suffix, which names no object.
bool StripSuffix(const Core::CCharString& itemName, std::size_t suffixLength, std::string& objectName)
{
    const char* const text = itemName.GetCString();
    const std::size_t length = std::strlen(text);
    if (length < suffixLength)
        return false;
    // The cut goes by length: "Gain.count" has 10 characters, 10 - 6 leaves 4, and the object name
    // is "Gain".
    objectName.assign(text, length - suffixLength);
    return true;
}

// Calls `visit(name, object)` for each entry, walking the entry and name iterators side by
// side; nothing when the dictionary gives no iterators.
template <class Visit>
void ForEachEntry(const IConstDynamicObjectsDictionary& dictionary, Visit&& visit)
{
    std::unique_ptr<Containers::IIterator<IDynamicObject>> objects(dictionary.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    if (!objects || !names)
        return;
    // Both iterators must give their entries in the same order, as position alone pairs a name
    // with an object. The walk stops at the end of the shorter one.
    for (objects->Begin(), names->Begin(); !objects->IsAtEnd() && !names->IsAtEnd(); objects->Next(), names->Next())
    {
        IDynamicObject* const object = objects->Get();
        // A null object is passed over but its name is still consumed, which keeps the two
        // iterators in step.
        if (object != nullptr)
            visit(names->GetValue(), *object);
    }
}

// The temporary dictionary of one metadata walk: a proxy per item name that `accept`
// keeps. The proxies die with it, handing their items back to the metadata.
template <class Accept>
std::unique_ptr<Runtime::CDynamicObjectsDictionary> MakeMetadataDictionary(const Runtime::INamedObjectsFactory& metadata,
                                                                           Accept&& accept)
{
    auto dictionary = std::make_unique<Runtime::CDynamicObjectsDictionary>();
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata.CreateNamesIterator());
    // With no names the result is an empty dictionary, not null, so callers can dereference it
    // without a test.
    if (!names)
        return dictionary;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        const char* const name = names->GetValue();
        // Names are screened before a proxy is built; the finished proxy then gets a second test,
        // because that one has to query its interfaces.
        if (name == nullptr || !accept.Name(name))
            continue;
        auto proxy = std::make_unique<CMetadataItemPersistentProxy>(name, metadata);
        if (!accept.Proxy(*proxy))
            continue;
        // The dictionary takes the proxy over here. A proxy that was refused above has already
        // been destroyed by its unique_ptr.
        dictionary->Add(name, proxy.release(), 1);
    }
    return dictionary;
}

bool IsEmpty(const Runtime::CDynamicObjectsDictionary& dictionary)
{
    // A dictionary that gives no names iterator counts as empty, which matches ForEachEntry
    // visiting nothing in that case.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    if (!names)
        return true;
    names->Begin();
    return names->IsAtEnd();
}

} // namespace

// Walks the dictionary twice, first for the collection counts and then for metadata, values and
// groups. Nested content is captured by calling this same method on a child state, with the same
// context and partial flag.
bool CModelState::CaptureModelState(const IConstDynamicObjectsDictionary& dictionary,
                                    const IConstNamedAttributes* context, bool partial)
{
    // Copied before clearing: the given context may be this state's own.
    Containers::CNamedAttributes copied;
    if (context != nullptr)
        copied = *context;
    Clear();
    m_context = copied;
    // From here on the policy and the nested captures use this state's own copy, since the
    // caller's pointer may refer to attributes that Clear has just emptied. A null context stays
    // null, so the policy can still tell it from an empty one.
    if (context != nullptr)
        context = &m_context;
    // Set after Clear, which resets the flag to false.
    m_partial = partial;
    const DataModel::IDataModelPersistencyPolicy& policy = Policy();

    // Counts are recorded without asking the policy. A collection "Bands" holding 3 items becomes
    // the item "Bands.count" with the value 3.
    ForEachEntry(dictionary, [&](const char* name, IDynamicObject& object) {
        if (auto* collection = Query<DataModel::ICollection>(object, Ids::Collection))
            m_collectionCounts.emplace_back((std::string(name) + kCountSuffix).c_str(), collection->GetCount());
    });

    // The tests below are independent, not alternatives: an object that offers several of these
    // interfaces adds an item to each matching list.
    ForEachEntry(dictionary, [&](const char* name, IDynamicObject& object) {
        if (const auto* info = Query<const IConstObjectInfo>(object, Ids::ConstObjectInfo))
        {
            if (const Runtime::INamedObjectsFactory* metadata = info->GetMetadata())
            {
                struct
                {
                    const DataModel::IDataModelPersistencyPolicy& policy;
                    const IConstNamedAttributes* context;
                    const Runtime::INamedObjectsFactory* metadata;
                    bool Name(const char* item) { return policy.CanSaveMetadata(context, metadata, item); }
                    bool Proxy(IDynamicObject& proxy)
                    {
                        // An item is kept only if its proxy can be serialized and the policy
                        // accepts the proxy's own object info, in addition to the name test above.
                        return proxy.GetInterface(Ids::ValueSerializable) != nullptr &&
                               policy.CanSave(context, Query<const IConstObjectInfo>(proxy, Ids::ConstObjectInfo));
                    }
                } accept{policy, context, metadata};
                auto items = MakeMetadataDictionary(*metadata, accept);
                // An object whose metadata yields nothing to save gets no ".meta" item at all.
                if (!IsEmpty(*items))
                {
                    // The item is added first and filled in place, which avoids copying a whole
                    // nested state. The reference holds because std::list does not move its
                    // elements.
                    CStateItem& item = m_meta.emplace_back();
                    item.name = (std::string(name) + kMetaSuffix).c_str();
                    // Must come before the nested capture, which uses the initializer to make
                    // callbacks and to set its applied flag.
                    item.value.SetPropertyInitializer(m_propertyInitializer);
                    item.value.CaptureModelState(*items, context, partial);
                }
            }
        }
        if (auto* param = Query<DataModel::ICaptureParam>(object, Ids::CaptureParam))
            if (policy.CanSave(context, &param->GetInfo()))
                m_params.emplace_back(name, param->GetValue());
        // The item takes over the object it is given, so it gets a clone; the live curve keeps its
        // own function. Surfaces and properties are handled the same way.
        if (auto* curve = Query<DataModel::ICaptureCurve>(object, Ids::CaptureCurve))
            if (policy.CanSave(context, &curve->GetInfo()))
                m_curves.emplace_back(name, curve->GetValue().Clone());
        if (auto* surface = Query<DataModel::ICaptureSurface>(object, Ids::CaptureSurface))
            if (policy.CanSave(context, &surface->GetInfo()))
                m_surfaces.emplace_back(name, surface->GetValue().Clone());
        if (auto* text = Query<DataModel::ICaptureString>(object, Ids::CaptureString))
            if (policy.CanSave(context, &text->GetInfo()))
                m_strings.emplace_back(name, text->GetValue());
        if (auto* property = Query<DataModel::ICaptureCustomProperty>(object, Ids::CaptureCustomProperty))
        {
            if (policy.CanSave(context, &property->GetInfo()))
            {
                CPropertyItem& item = m_properties.emplace_back(name, property->GetValue().Clone());
                // A captured property gets its callback connected to the live property's info
                // straight away. The callback is not run on the clone, in contrast to
                // ApplyModelState, which runs it on values whose initializers are not yet applied.
                if (m_propertyInitializer != nullptr)
                {
                    if (DataModel::Objects::ICustomPropertyInit* callback = m_propertyInitializer->Create())
                    {
                        callback->Connect(property->GetInfo());
                        item.SetCommand(callback);
                    }
                }
            }
        }
        if (auto* group = Query<DataModel::IObjectsGroup>(object, Ids::ObjectsGroup))
        {
            // A group the policy refuses is left out with everything inside it, as the recursion
            // starts only after this test.
            if (policy.CanSave(context, &static_cast<const DataModel::IConstObjectsGroup*>(group)->GetInfo()))
            {
                CStateItem& item = m_groups.emplace_back();
                item.name = name;
                item.value.SetPropertyInitializer(m_propertyInitializer);
                item.value.CaptureModelState(static_cast<const DataModel::IConstObjectsGroup*>(group)->GetContent(),
                                             context, partial);
            }
        }
    });

    SortLists();
    // The callbacks were made and connected during this capture, so the flag keeps a later
    // ApplyModelState from making them again.
    m_initializersApplied = m_propertyInitializer != nullptr;
    return m_initializersApplied;
}

bool CModelState::ApplyModelState(const IConstDynamicObjectsDictionary& dictionary)
{
    const DataModel::IDataModelPersistencyPolicy& policy = Policy();
    // The context kept with the state decides what may be restored, not one given by the caller. A
    // nested state uses its own m_context in the same way.
    const IConstNamedAttributes* const context = &m_context;

    // Counts. A resize may add or remove objects whose counts follow, so the walk starts
    // over after each one; each collection is resized at most once per apply, which ends
    // the walk even when a collection's bounds keep it from reaching its stored count.
    std::unordered_set<std::string> resized;
    std::string objectName;
    for (bool restart = true; restart;)
    {
        // The list is sorted by name, so a collection created by a resize may belong to an item
        // already passed over; only a new walk from the start finds it. For example, with stored
        // counts A = 4 and B = 2 against live counts 1 and 2, A is resized, the second walk skips
        // A, finds B equal and ends.
        restart = false;
        for (const CCountItem& item : m_collectionCounts)
        {
            if (!StripSuffix(item.name, kCountSuffixLength, objectName) || resized.count(objectName) != 0)
                continue;
            IDynamicObject* const object = dictionary.Find(objectName.c_str());
            auto* collection = object ? Query<DataModel::ICollection>(*object, Ids::Collection) : nullptr;
            // A collection that already matches is not entered in the resized set, so it is
            // compared again on later walks in case another resize has changed it.
            if (collection == nullptr || collection->GetCount() == item.value)
                continue;
            const DataModel::Objects::IConstParamInfo* info = collection->GetCountInfo();
            // A collection without count info is resized without asking the policy.
            if (info != nullptr && !policy.CanRestore(context, info))
                continue;
            resized.insert(objectName);
            collection->SetCount(item.value);
            restart = true;
            break;
        }
    }

    // Runs after the counts so that the objects created by a resize can be found and receive their
    // metadata.
    for (CStateItem& item : m_meta)
    {
        if (!StripSuffix(item.name, kMetaSuffixLength, objectName))
            continue;
        IDynamicObject* const object = dictionary.Find(objectName.c_str());
        const auto* info = object ? Query<const IConstObjectInfo>(*object, Ids::ConstObjectInfo) : nullptr;
        const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
        if (metadata == nullptr)
            continue;
        struct
        {
            const DataModel::IDataModelPersistencyPolicy& policy;
            const IConstNamedAttributes* context;
            const Runtime::INamedObjectsFactory* metadata;
            bool Name(const char* entry) { return policy.CanRestoreMetadata(context, metadata, entry); }
            // Only the ability to be read into is tested here. Whether each value may be restored
            // is asked later, in the nested ApplyModelState.
            bool Proxy(IDynamicObject& proxy) { return proxy.GetInterface(Ids::ValueDeSerialize) != nullptr; }
        } accept{policy, context, metadata};
        auto items = MakeMetadataDictionary(*metadata, accept);
        // A complete nested state also resets to their defaults those accepted metadata items that
        // it does not name, because the nested call runs the defaults pass on this temporary
        // dictionary.
        if (!IsEmpty(*items))
            item.value.ApplyModelState(*items);
    }

    for (CStateItem& item : m_groups)
    {
        IDynamicObject* const object = dictionary.Find(item.name.GetCString());
        auto* group = object ? Query<DataModel::IObjectsGroup>(*object, Ids::ObjectsGroup) : nullptr;
        if (group == nullptr)
            continue;
        const auto* constGroup = static_cast<const DataModel::IConstObjectsGroup*>(group);
        // Refusing the group skips its whole content, including the defaults pass that a complete
        // nested state would run.
        if (policy.CanRestore(context, &constGroup->GetInfo()))
            item.value.ApplyModelState(constGroup->GetContent());
    }

    // In a complete state a missing name means the default value; a partial state skips this block
    // and leaves such objects as they are.
    if (!m_partial)
    {
        std::unordered_set<std::string> named;
        for (const CParamItem& item : m_params)
            named.insert(item.name.GetCString());
        for (const CCurveItem& item : m_curves)
            named.insert(item.name.GetCString());
        for (const CSurfaceItem& item : m_surfaces)
            named.insert(item.name.GetCString());
        for (const CStringItem& item : m_strings)
            named.insert(item.name.GetCString());
        for (const CPropertyItem& item : m_properties)
            named.insert(item.name.GetCString());
        // Count items go in with their suffix. A dictionary object that is itself called
        // "Bands.count" therefore counts as named and is not set to a default after the collection
        // was resized.
        for (const CCountItem& item : m_collectionCounts)
            named.insert(item.name.GetCString());
        // Collected first: setting a default may change the dictionary.
        std::vector<std::string> unnamed;
        ForEachEntry(dictionary, [&](const char* name, IDynamicObject&) {
            if (named.count(name) == 0)
                unnamed.emplace_back(name);
        });
        for (const std::string& name : unnamed)
        {
            // Looked up again by name, since setting an earlier default may have removed the
            // object.
            IDynamicObject* const object = dictionary.Find(name.c_str());
            if (object == nullptr ||
                !policy.CanRestore(context, Query<const IConstObjectInfo>(*object, Ids::ConstObjectInfo)))
                continue;
            // As in the capture, an object is reset through each interface it offers, not just the
            // first that matches.
            if (auto* param = Query<DataModel::ICaptureParam>(*object, Ids::CaptureParam))
                param->SetValue(param->GetInfo().GetDefault());
            if (auto* curve = Query<DataModel::ICaptureCurve>(*object, Ids::CaptureCurve))
                curve->SetValue(curve->GetInfo().GetDefaultFunction());
            if (auto* surface = Query<DataModel::ICaptureSurface>(*object, Ids::CaptureSurface))
                surface->SetValue(surface->GetInfo().GetDefaultFunction());
            if (auto* text = Query<DataModel::ICaptureString>(*object, Ids::CaptureString))
                text->SetValue(text->GetInfo().GetDefaultValue());
            if (auto* property = Query<DataModel::ICaptureCustomProperty>(*object, Ids::CaptureCustomProperty))
                property->SetValue(property->GetInfo().GetDefaultValue());
        }
    }

    // The object of an item, seen through interface I, when the policy lets it be restored.
    auto target = [&](auto* tag, const Core::CCharString& name, const char* interfaceId) {
        using I = std::remove_pointer_t<decltype(tag)>;
        IDynamicObject* const object = dictionary.Find(name.GetCString());
        I* found = object ? Query<I>(*object, interfaceId) : nullptr;
        // A missing object, a missing interface and a refusal by the policy all give null, so the
        // loops below simply pass over the item.
        return found != nullptr && policy.CanRestore(context, &found->GetInfo()) ? found : nullptr;
    };
    // The null pointer in the first argument only carries the interface type to the lambda and is
    // never dereferenced. Each item is looked up just before its value is set, so no object
    // pointer is kept across a SetValue that might change the dictionary.
    for (const CParamItem& item : m_params)
        if (auto* param = target(static_cast<DataModel::ICaptureParam*>(nullptr), item.name, Ids::CaptureParam))
            param->SetValue(item.value);
    // An item can hold no value object, for instance when its stored value could not be read. Its
    // live curve then keeps its current value: the name was in the named set, so the defaults pass
    // left it alone too.
    for (const CCurveItem& item : m_curves)
        if (item.GetObject() != nullptr)
            if (auto* curve = target(static_cast<DataModel::ICaptureCurve*>(nullptr), item.name, Ids::CaptureCurve))
                curve->SetValue(*item.GetObject());
    for (const CSurfaceItem& item : m_surfaces)
        if (item.GetObject() != nullptr)
            if (auto* surface =
                    target(static_cast<DataModel::ICaptureSurface*>(nullptr), item.name, Ids::CaptureSurface))
                surface->SetValue(*item.GetObject());
    // An empty text is handed over as null, not as a pointer to an empty string.
    for (const CStringItem& item : m_strings)
        if (auto* text = target(static_cast<DataModel::ICaptureString*>(nullptr), item.name, Ids::CaptureString))
            text->SetValue(item.value.GetSize() == 0 ? nullptr : item.value.GetCString());
    // The items are not const here because a new callback may be stored in them, and that callback
    // may change the held value.
    for (CPropertyItem& item : m_properties)
    {
        IDynamicObject* const object = dictionary.Find(item.name.GetCString());
        auto* property =
            object ? Query<DataModel::ICaptureCustomProperty>(*object, Ids::CaptureCustomProperty) : nullptr;
        if (property == nullptr)
            continue;
        // Taken when the values came from a stream and no initializer has run on them yet; after a
        // capture with an initializer the flag is already set and this step is skipped.
        if (!m_initializersApplied && m_propertyInitializer != nullptr)
        {
            if (DataModel::Objects::ICustomPropertyInit* callback = m_propertyInitializer->Create())
            {
                // Connected to the live property's info before it is run, so the callback has that
                // info when it prepares the value.
                callback->Connect(property->GetInfo());
                // The item now owns the callback, and the pointer stays usable for the call below.
                item.SetCommand(callback);
                if (item.GetObject() != nullptr)
                    callback->Execute(item.GetObject());
            }
        }
        // The policy is asked only now, so a refused property still has its stored value prepared,
        // while the live object remains unchanged.
        if (item.GetObject() != nullptr && policy.CanRestore(context, &property->GetInfo()))
            property->SetValue(*item.GetObject());
    }

    // Set once after the loop, so that all items of this level are prepared in the same pass.
    // Later applies reuse the prepared values until the flag is cleared, for example by
    // ResetPropertyInitializers.
    m_initializersApplied = m_propertyInitializer != nullptr;
    return m_initializersApplied;
}

} // namespace Velmo::AppEngine
