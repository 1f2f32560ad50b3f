/*
 * Holds a filter's input values next to their change flags and carries changes from one set to
 * another. SetToDefaults sizes the lists through Resize, then fills and flags them; MergeChanges
 * copies in the flagged entries of another set and flags them here, so changes pile up over
 * several merges until ClearDirtyFlags. Numbers are copied, while texts, functions and custom
 * values pass between sets as shared counted items. The two free functions at the end judge by the
 * flags alone and compare no values.
 */
#include "Velmo/Audio/DSP/FilterProperties.h"

#include <algorithm>

#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Audio::DSP
{

namespace
{

using StringHolder = Core::MTRefCountItem<const char*, Core::CCharString>;
using CurveHolder = Core::MTRefCountItem<const Math::IFunction&, Core::OwnedPtr<Math::IFunction>>;
using SurfaceHolder = Core::MTRefCountItem<const Math::IBinaryFunction&, Core::OwnedPtr<Math::IBinaryFunction>>;
using CustomPropertyHolder = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&,
                                                  Core::OwnedPtr<DataModel::Objects::IDynamicPropertyValue>>;

// Stores a new item and hands the creator's initial reference over to the set.
template <class T>
void Adopt(TRefCountItemVector<T>& vector, int index, Core::IRefCountItem<T>* item)
{
    vector.SetValue(index, item);
    // SetValue has added the vector's own reference, so this takes the count from two to one.
    // Releasing first would destroy the item before it is stored.
    item->Release();
}

bool IsFlagSet(const Containers::IConstVector<Core::IDirty>& flags, int index)
{
    // The interface hands out pointers, so a null entry is possible here and counts as unchanged.
    const Core::IDirty* flag = flags.GetAt(index);
    return flag && flag->IsDirty();
}

bool AnyDirty(const Containers::IConstVector<Core::IDirty>& flags)
{
    const int count = flags.GetCount();
    for (int i = 0; i < count; ++i)
        if (IsFlagSet(flags, i))
            return true;
    return false;
}

const CFilterProperties::FlagCollection& EmptyFlags()
{
    static const CFilterProperties::FlagCollection empty;
    return empty;
}

// Copies the flagged items of one kind; true when any was taken.
template <class T>
bool MergeItems(TRefCountItemVector<T>& destination, CFilterProperties::FlagCollection& destinationFlags,
                const Containers::IConstValueVector<Core::IRefCountItem<T>*>& source,
                const Containers::IConstVector<Core::IDirty>& sourceFlags)
{
    // The two sets may be sized for different filters, so the shortest of the four lists sets the
    // bound: with 4 texts here and 2 in the source, entries 0 and 1 are looked at.
    const int count = std::min({destination.GetCount(), destinationFlags.GetCount(), source.GetCount(),
                                sourceFlags.GetCount()});
    bool taken = false;
    for (int i = 0; i < count; ++i)
    {
        if (!IsFlagSet(sourceFlags, i))
            continue;
        // A null item under a set flag is taken as well and empties the entry here.
        destination.SetValue(i, source.GetValue(i));
        destinationFlags[i].SetDirty();
        taken = true;
    }
    return taken;
}

} // namespace

const Containers::IConstVector<Core::IDirty>& CFilterProperties::GetDirtyFlags(int kind) const
{
    // The kind is used as an array index, so the count itself is already out of range.
    if (kind < 0 || kind >= FilterObjectKindsCount)
        return EmptyFlags();
    return dirtyFlags[kind];
}

Containers::IVector<Core::IDirty>& CFilterProperties::GetDirtyFlags(int kind)
{
    // Nothing can be changed through an empty vector, so one shared instance serves.
    static FlagCollection invalidKind;
    if (kind < 0 || kind >= FilterObjectKindsCount)
        return invalidKind;
    return dirtyFlags[kind];
}

void CFilterProperties::ResizeKind(int kind, int count)
{
    count = std::max(count, 0);
    switch (kind)
    {
    case FilterObjectParams: paramValues.SetSize(count); break;
    case FilterObjectStrings: stringValues.Resize(count); break;
    case FilterObjectCurves: curves.Resize(count); break;
    case FilterObjectSurfaces: surfaces.Resize(count); break;
    case FilterObjectCustomProperties: customPropertyValues.Resize(count); break;
    // Returns before the flag line below, where an unknown kind would index outside dirtyFlags.
    default: return;
    }
    // Flags that already exist keep their state; appended ones start clear.
    dirtyFlags[kind].Resize(count);
}

void CFilterProperties::Resize(const IFilter& filter)
{
    ResizeKind(FilterObjectParams, filter.GetInputParamInfos().GetCount());
    ResizeKind(FilterObjectStrings, filter.GetInputStringInfos().GetCount());
    ResizeKind(FilterObjectCurves, filter.GetInputCurveInfos().GetCount());
    ResizeKind(FilterObjectSurfaces, filter.GetInputSurfaceInfos().GetCount());
    ResizeKind(FilterObjectCustomProperties, filter.GetInputCustomPropertyInfos().GetCount());
}

void CFilterProperties::SetToDefaults(const IFilter& filter)
{
    // Sizing comes first because Adopt writes by descriptor index into lists that do not check
    // bounds.
    Resize(filter);

    const ParamInfos& params = filter.GetInputParamInfos();
    for (int i = 0; i < params.GetCount(); ++i)
        paramValues.SetValue(i, params.GetAt(i)->GetDefault());

    const StringInfos& strings = filter.GetInputStringInfos();
    for (int i = 0; i < strings.GetCount(); ++i)
        Adopt(stringValues, i, new StringHolder(strings.GetAt(i)->GetDefaultValue()));

    const CurveInfos& curveInfos = filter.GetInputCurveInfos();
    // The clone belongs to the new holder, so the set does not depend on the descriptor's own
    // function staying alive.
    for (int i = 0; i < curveInfos.GetCount(); ++i)
        Adopt(curves, i, new CurveHolder(curveInfos.GetAt(i)->GetDefaultFunction().Clone()));

    const SurfaceInfos& surfaceInfos = filter.GetInputSurfaceInfos();
    for (int i = 0; i < surfaceInfos.GetCount(); ++i)
        Adopt(surfaces, i, new SurfaceHolder(surfaceInfos.GetAt(i)->GetDefaultFunction().Clone()));

    const CustomPropertyInfos& customInfos = filter.GetInputCustomPropertyInfos();
    for (int i = 0; i < customInfos.GetCount(); ++i)
        Adopt(customPropertyValues, i, new CustomPropertyHolder(customInfos.GetAt(i)->GetDefaultValue().Clone()));

    // With each entry flagged, a filter that looks at the flags takes in the defaults as changes.
    for (FlagCollection& flags : dirtyFlags)
        for (Core::CDirty& flag : flags.items)
            flag.SetDirty();
}

void CFilterProperties::ReleaseObjects()
{
    // A flag that was set stays set, so a reader can meet a flagged entry whose item is null.
    stringValues.ReleaseAll();
    curves.ReleaseAll();
    surfaces.ReleaseAll();
    customPropertyValues.ReleaseAll();
}

void CFilterProperties::ClearDirtyFlags()
{
    for (FlagCollection& flags : dirtyFlags)
        for (Core::CDirty& flag : flags.items)
            flag.ClearDirty();
}

// Reads the source without clearing its flags: its owner has to do that, or the next merge takes
// the same entries again. Flagged values are taken without comparing them, so an equal value still
// counts as a change.
bool CFilterProperties::MergeChanges(const IConstFilterProperties& source)
{
    bool taken = false;
    const Containers::IConstValueVector<double>& sourceParams = source.GetParamValues();
    const Containers::IConstVector<Core::IDirty>& sourceParamFlags = source.GetDirtyFlags(FilterObjectParams);
    const int paramsCount = std::min({paramValues.GetCount(), dirtyFlags[FilterObjectParams].GetCount(),
                                      sourceParams.GetCount(), sourceParamFlags.GetCount()});
    for (int i = 0; i < paramsCount; ++i)
    {
        if (!IsFlagSet(sourceParamFlags, i))
            continue;
        paramValues.SetValue(i, sourceParams.GetValue(i));
        dirtyFlags[FilterObjectParams][i].SetDirty();
        taken = true;
    }
    // The |= keeps each merge running; with || the first kind that took something would make the
    // later kinds be skipped.
    taken |= MergeItems(stringValues, dirtyFlags[FilterObjectStrings], source.GetStringValues(),
                        source.GetDirtyFlags(FilterObjectStrings));
    taken |= MergeItems(curves, dirtyFlags[FilterObjectCurves], source.GetCurves(),
                        source.GetDirtyFlags(FilterObjectCurves));
    taken |= MergeItems(surfaces, dirtyFlags[FilterObjectSurfaces], source.GetSurfaces(),
                        source.GetDirtyFlags(FilterObjectSurfaces));
    taken |= MergeItems(customPropertyValues, dirtyFlags[FilterObjectCustomProperties],
                        source.GetCustomPropertyValues(), source.GetDirtyFlags(FilterObjectCustomProperties));
    return taken;
}

bool HasPropertiesVariations(const IConstFilterProperties& properties)
{
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
        if (AnyDirty(properties.GetDirtyFlags(kind)))
            return true;
    return false;
}

bool HasPropertyChanges(const IConstFilterProperties& properties, int kind)
{
    // Checked here because the set may be another implementation of the interface, with its own
    // answer to a bad kind.
    if (kind < 0 || kind >= FilterObjectKindsCount)
        return false;
    return AnyDirty(properties.GetDirtyFlags(kind));
}

} // namespace Velmo::Audio::DSP
