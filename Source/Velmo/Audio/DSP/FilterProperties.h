#pragma once

// The value set of a filter's inputs of the five object kinds, with one change flag per
// entry: what IFilter::UpdateInputs receives. Entry i of a kind corresponds to the filter's
// input descriptor i of that kind; the value list and the flag list of a kind always have the
// same length.
//
// Items (texts, functions, custom property values) are shared reference-counted holders: the
// set holds one reference on every non-null item, copies share them. Items the set creates
// count atomically, so a set and its copies may be handed to another thread and released
// there. The set itself has no lock: one thread uses it at a time. Only sizing, copying and
// SetToDefaults allocate.

#include <vector>

#include "Velmo/Audio/DSP/ConstFilterProperties.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/DynamicParamsValues.h"
#include "Velmo/Containers/ValueVector.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

class IFilter;

// Write side of a property set.
class IFilterProperties : public virtual IConstFilterProperties
{
public:
    using IConstFilterProperties::GetCurves;
    using IConstFilterProperties::GetCustomPropertyValues;
    using IConstFilterProperties::GetDirtyFlags;
    using IConstFilterProperties::GetParamValues;
    using IConstFilterProperties::GetStringValues;
    using IConstFilterProperties::GetSurfaces;

    virtual Containers::IValueVector<double>& GetParamValues() = 0;
    virtual Containers::IValueVector<StringItem*>& GetStringValues() = 0;
    virtual Containers::IValueVector<CurveItem*>& GetCurves() = 0;
    virtual Containers::IValueVector<SurfaceItem*>& GetSurfaces() = 0;
    virtual Containers::IValueVector<CustomPropertyItem*>& GetCustomPropertyValues() = 0;
    virtual Containers::IVector<Core::IDirty>& GetDirtyFlags(int kind) = 0;
};

// A vector of counted references to items. Setting an entry references the new item (when
// not null) and releases the old one; an empty entry reads as null. Copies share the items.
template <class T>
class TRefCountItemVector : public virtual Containers::IValueVector<Core::IRefCountItem<T>*>
{
public:
    using Item = Core::IRefCountItem<T>;

    int GetCount() const override { return int(items.size()); }
    Item* GetValue(int index) const override { return items[index].Get(); }
    void SetValue(int index, Item* item) override { items[index] = item; }

    // Appended entries are empty; removed ones release their items; storage is not shrunk.
    void Resize(int count) { items.resize(count > 0 ? size_t(count) : 0); }
    void ReleaseAll()
    {
        for (auto& item : items)
            item = nullptr;
    }

    std::vector<Core::RefCountItemPtr<T>> items;
};

class CFilterProperties : public virtual IFilterProperties
{
public:
    using FlagCollection = TDynamicCollection<Core::CDirty, Core::IDirty>;

    // Every kind empty.
    CFilterProperties() = default;
    CFilterProperties(const CFilterProperties& source) = default;
    CFilterProperties& operator=(const CFilterProperties& source) = default;

    const Containers::IConstValueVector<double>& GetParamValues() const override { return paramValues; }
    const Containers::IConstValueVector<StringItem*>& GetStringValues() const override { return stringValues; }
    const Containers::IConstValueVector<CurveItem*>& GetCurves() const override { return curves; }
    const Containers::IConstValueVector<SurfaceItem*>& GetSurfaces() const override { return surfaces; }
    const Containers::IConstValueVector<CustomPropertyItem*>& GetCustomPropertyValues() const override
    {
        return customPropertyValues;
    }
    // A kind outside 0 to 4 gives an empty collection.
    const Containers::IConstVector<Core::IDirty>& GetDirtyFlags(int kind) const override;

    Containers::IValueVector<double>& GetParamValues() override { return paramValues; }
    Containers::IValueVector<StringItem*>& GetStringValues() override { return stringValues; }
    Containers::IValueVector<CurveItem*>& GetCurves() override { return curves; }
    Containers::IValueVector<SurfaceItem*>& GetSurfaces() override { return surfaces; }
    Containers::IValueVector<CustomPropertyItem*>& GetCustomPropertyValues() override
    {
        return customPropertyValues;
    }
    Containers::IVector<Core::IDirty>& GetDirtyFlags(int kind) override;

    // Sizes every kind to the filter's input descriptors of that kind. Existing entries keep
    // value and flag; appended items are null, appended flags clear, appended param values
    // undefined until written.
    void Resize(const IFilter& filter);
    // Every entry at its descriptor's default (new items holding copies or clones of the
    // defaults), every flag set.
    void SetToDefaults(const IFilter& filter);
    // Empties every item entry; lengths, param values and flags stay.
    void ReleaseObjects();
    void ClearDirtyFlags();
    // Takes over every entry flagged in `source` (below both sets' counts of its kind):
    // param values copied, items shared, the flag set here. True when anything was taken.
    bool MergeChanges(const IConstFilterProperties& source);

    CDynamicParamsValues paramValues;
    TRefCountItemVector<const char*> stringValues;
    TRefCountItemVector<const Math::IFunction&> curves;
    TRefCountItemVector<const Math::IBinaryFunction&> surfaces;
    TRefCountItemVector<const DataModel::Objects::IDynamicPropertyValue&> customPropertyValues;
    FlagCollection dirtyFlags[FilterObjectKindsCount];

private:
    void ResizeKind(int kind, int count);
};

} // namespace Velmo::Audio::DSP
