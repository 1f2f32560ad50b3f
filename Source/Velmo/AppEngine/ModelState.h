#pragma once

// The saved value set of a model: the writable values of the objects of one dynamic-objects
// dictionary, the item counts of its dynamic collections and, nested, the states of its
// object groups and of its objects' metadata. Stored as one object of named values:
//   "version" (int, 5), then, each only when not empty, "params", "curves", "surfaces",
//   "strings", "collectionCounts", "properties", "groups" and "meta". A list object holds
//   its item count under its prefix + "Count" and the items under the prefix + index; each
//   item holds "name" and "value" (a typed object for curves, surfaces and properties, a
//   nested state for groups and meta).
// No lock: one thread at a time. Copies are by value: a copied curve, surface or property
// item owns a clone of the value object, so a kept snapshot never takes on values read into
// the state it was copied from, or the other way round.

#include <list>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Serialization/NamedValues.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Runtime {
class IConstDynamicObjectsDictionary;
}

namespace Velmo::AppEngine {

// A named typed value together with the callback that prepares a value object created while
// the item is read (the post-create command). A copy of the item owns a clone of the value
// and shares the command, which is destroyed with the last item that holds it.
template <class T, class Command = Core::TIArgCommand<T*>>
class TNamedTypedPointerItem : public Serialization::TSerializableNamedTypedPointer<T>
{
    using Base = Serialization::TSerializableNamedTypedPointer<T>;

public:
    TNamedTypedPointerItem() = default;
    // Takes over `object`.
    TNamedTypedPointerItem(const char* name, T* object) : Base(name, object) {}
    TNamedTypedPointerItem(const TNamedTypedPointerItem& other) = default;
    TNamedTypedPointerItem& operator=(const TNamedTypedPointerItem& other) = default;

    Command* GetCommand() const { return m_command.IsValid() ? m_command->GetValue() : nullptr; }
    // Takes over `command` (null clears). The command already held changes nothing.
    void SetCommand(Command* command)
    {
        if (command == GetCommand())
            return;
        if (command == nullptr)
        {
            m_command = nullptr;
            return;
        }
        auto* item = new Core::RefCountItem<Command*, Core::OwnedPtr<Command>>(command);
        m_command = item;
        item->Release();
    }

    // The value is read in place when the stored class matches the held object's, else
    // created through the registry and handed to the post-create command before it reads
    // its content. A value missing from a complete stream leaves the item null.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool nameRead = Serialization::Detail::ReadText(stream, "name", this->name);
        T* const current = this->GetObject();
        T* slot = current;
        // Ownership 0: the shared holder owns the current object, not the reader.
        Serialization::TRuntimeDeSerializer<T> reader(&slot, GetCommand(), 0);
        const bool valueRead = stream.ReadObject("value", reader);
        if (!valueRead && !stream.IsPartial())
        {
            if (slot != current)
                delete slot;
            slot = nullptr;
        }
        if (slot != current)
            this->SetObject(slot);
        return (nameRead && valueRead) || stream.IsPartial();
    }

private:
    Core::RefCountItemPtr<Command*> m_command;
};

class CModelState : public virtual Serialization::ISerializable
{
public:
    static constexpr int Version = 5;

    using CParamItem = Serialization::TSerializableNamedValue<double>;
    using CCurveItem = TNamedTypedPointerItem<Math::IFunction>;
    using CSurfaceItem = TNamedTypedPointerItem<Math::IBinaryFunction>;
    using CStringItem = Serialization::TSerializableNamedValue<char*>;
    using CPropertyItem =
        TNamedTypedPointerItem<DataModel::Objects::IDynamicPropertyValue, DataModel::Objects::ICustomPropertyInit>;
    using CCountItem = Serialization::TSerializableNamedValue<int>;
    using CStateItem = Serialization::TSerializableNamedValue<CModelState>;

    // The initializer (not owned, may be null) makes the post-create callbacks of the
    // property values; it must outlive the state or be replaced first.
    explicit CModelState(DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer = nullptr);
    CModelState(const CModelState& other);
    CModelState& operator=(const CModelState& other);
    ~CModelState() override;

    // Empties every list, clears the context and the flags; keeps the initializer.
    void Clear();

    // Returns the previous initializer. A different one is given to every nested state and
    // makes a fresh post-create callback for every property item (none when it is null).
    DataModel::Objects::ICustomPropertyInitFactory* SetPropertyInitializer(
        DataModel::Objects::ICustomPropertyInitFactory* propertyInitializer);
    DataModel::Objects::ICustomPropertyInitFactory* GetPropertyInitializer() const { return m_propertyInitializer; }
    // Fresh post-create callbacks for every property item, at every level, and the
    // initializers marked as not applied, so that the next apply runs them again.
    void ResetPropertyInitializers();

    bool AreInitializersApplied() const { return m_initializersApplied; }
    void SetInitializersApplied(bool applied) { m_initializersApplied = applied; }
    // The application context under which the state was captured or read.
    const Containers::CNamedAttributes& GetContext() const { return m_context; }
    Containers::CNamedAttributes& GetContext() { return m_context; }
    // A partial state leaves the objects it does not name unchanged when applied.
    bool IsPartial() const { return m_partial; }
    void SetPartial(bool partial) { m_partial = partial; }

    std::list<CParamItem>& GetParams() { return m_params; }
    const std::list<CParamItem>& GetParams() const { return m_params; }
    std::list<CCurveItem>& GetCurves() { return m_curves; }
    const std::list<CCurveItem>& GetCurves() const { return m_curves; }
    std::list<CSurfaceItem>& GetSurfaces() { return m_surfaces; }
    const std::list<CSurfaceItem>& GetSurfaces() const { return m_surfaces; }
    std::list<CStringItem>& GetStrings() { return m_strings; }
    const std::list<CStringItem>& GetStrings() const { return m_strings; }
    std::list<CPropertyItem>& GetProperties() { return m_properties; }
    const std::list<CPropertyItem>& GetProperties() const { return m_properties; }
    // Item names are the collections' names followed by ".count".
    std::list<CCountItem>& GetCollectionCounts() { return m_collectionCounts; }
    const std::list<CCountItem>& GetCollectionCounts() const { return m_collectionCounts; }
    std::list<CStateItem>& GetGroups() { return m_groups; }
    const std::list<CStateItem>& GetGroups() const { return m_groups; }
    // Item names are the objects' names followed by ".meta".
    std::list<CStateItem>& GetMeta() { return m_meta; }
    const std::list<CStateItem>& GetMeta() const { return m_meta; }

    // Replaces the content with the values of the dictionary's writable objects, the counts
    // of its collections and, nested, its groups and its objects' metadata, as far as the
    // default persistency policy lets them be saved in `context` (copied; may be null).
    // True when a property initializer is set.
    bool CaptureModelState(const Runtime::IConstDynamicObjectsDictionary& dictionary,
                           const Containers::IConstNamedAttributes* context, bool partial);
    // Writes the state into the dictionary's objects under the state's own context: counts
    // first (each collection resized at most once), then metadata, groups, the defaults of
    // the objects a complete state does not name, and the values. Missing objects and
    // refused ones are passed over. True when a property initializer is set.
    bool ApplyModelState(const Runtime::IConstDynamicObjectsDictionary& dictionary);

    // Sorts every list by name, bytewise and stably.
    void SortLists();

    // Writes the stored form; false when a write failed (the others are still made).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads the stored form, admitting the lists the stored version knows (every list from
    // a partial stream). The stream's context, when it has one, is the named attributes of
    // the application context and is copied. A list missing from a complete stream is
    // emptied; from a partial one it is kept. Stored counts are outside input: a count
    // outside 0..kMaxStoredItemCount fails its list, and items are added only while the
    // stream holds them. False when a complete stream lacked or spoiled something; the
    // lists are sorted either way.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    void CopyFrom(const CModelState& other);

    std::list<CParamItem> m_params;
    std::list<CCurveItem> m_curves;
    std::list<CSurfaceItem> m_surfaces;
    std::list<CStringItem> m_strings;
    std::list<CPropertyItem> m_properties;
    std::list<CCountItem> m_collectionCounts;
    std::list<CStateItem> m_groups;
    std::list<CStateItem> m_meta;
    DataModel::Objects::ICustomPropertyInitFactory* m_propertyInitializer;
    bool m_initializersApplied = false;
    Containers::CNamedAttributes m_context;
    bool m_partial = false;
};

} // namespace Velmo::AppEngine
