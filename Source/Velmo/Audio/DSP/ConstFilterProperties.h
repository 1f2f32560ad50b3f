#pragma once

// Read side of a filter's input value set: per object kind (0 params, 1 strings, 2 curves,
// 3 surfaces, 4 custom properties) one value per input object, and one change flag per
// entry. Entry i of a kind corresponds to input descriptor i of that kind. Items are shared
// reference-counted holders; an empty entry reads as null.

#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Containers/ConstVector.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/Core/RefCountItem.h"

namespace Velmo::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velmo::Math

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velmo::Audio::DSP
{

// Object kinds, numbered alike everywhere.
enum EFilterObjectKind : int
{
    FilterObjectParams = 0,
    FilterObjectStrings = 1,
    FilterObjectCurves = 2,
    FilterObjectSurfaces = 3,
    FilterObjectCustomProperties = 4,
    FilterObjectKindsCount = 5
};

using StringItem = Core::IRefCountItem<const char*>;
using CurveItem = Core::IRefCountItem<const Math::IFunction&>;
using SurfaceItem = Core::IRefCountItem<const Math::IBinaryFunction&>;
using CustomPropertyItem = Core::IRefCountItem<const DataModel::Objects::IDynamicPropertyValue&>;

class IConstFilterProperties
{
public:
    virtual const Containers::IConstValueVector<double>& GetParamValues() const = 0;
    virtual const Containers::IConstValueVector<StringItem*>& GetStringValues() const = 0;
    virtual const Containers::IConstValueVector<CurveItem*>& GetCurves() const = 0;
    virtual const Containers::IConstValueVector<SurfaceItem*>& GetSurfaces() const = 0;
    virtual const Containers::IConstValueVector<CustomPropertyItem*>& GetCustomPropertyValues() const = 0;
    // The flags of one kind (0 to 4).
    virtual const Containers::IConstVector<Core::IDirty>& GetDirtyFlags(int kind) const = 0;
    virtual ~IConstFilterProperties() = default;
};

// True when any flag of any kind is set.
bool HasPropertiesVariations(const IConstFilterProperties& properties);
// True when any flag of `kind` is set; false for a kind outside 0 to 4.
bool HasPropertyChanges(const IConstFilterProperties& properties, int kind);

} // namespace Velmo::Audio::DSP
