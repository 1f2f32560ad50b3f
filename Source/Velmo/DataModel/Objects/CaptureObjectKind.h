#pragma once

#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"

namespace Velmo::DataModel
{

// What a capture object of each kind holds, keyed by its read-only
// descriptor interface: the value type, the equality that decides whether a
// store is a change, the empty descriptor a new object starts with, and the
// descriptor's default value that it holds first.
template <class IConstInfo>
struct TCaptureObjectKind;

template <>
struct TCaptureObjectKind<Objects::IConstParamInfo>
{
    using ValueType = double;
    using Equal = Core::ParamFloatEquals;
    static Objects::CParamInfo MakeEmptyInfo() { return Objects::CParamInfo(); }
    static double GetDefault(const Objects::IConstParamInfo& info) { return info.GetDefault(); }
};

template <>
struct TCaptureObjectKind<Objects::IConstStringInfo>
{
    using ValueType = const char*;
    using Equal = Core::StringEquals;
    static Objects::CStringInfo MakeEmptyInfo() { return Objects::CStringInfo(); }
    static const char* GetDefault(const Objects::IConstStringInfo& info) { return info.GetDefaultValue(); }
};

template <>
struct TCaptureObjectKind<Objects::IConstCurveInfo>
{
    using ValueType = const Math::IFunction&;
    using Equal = Core::MathFunctionEquals;
    static Objects::CCurveInfo MakeEmptyInfo() { return Objects::CCurveInfo("", ""); }
    static const Math::IFunction& GetDefault(const Objects::IConstCurveInfo& info)
    {
        return info.GetDefaultFunction();
    }
};

template <>
struct TCaptureObjectKind<Objects::IConstSurfaceInfo>
{
    using ValueType = const Math::IBinaryFunction&;
    using Equal = Core::MathBinaryFunctionEquals;
    static Objects::CSurfaceInfo MakeEmptyInfo() { return Objects::CSurfaceInfo("", ""); }
    static const Math::IBinaryFunction& GetDefault(const Objects::IConstSurfaceInfo& info)
    {
        return info.GetDefaultFunction();
    }
};

template <>
struct TCaptureObjectKind<Objects::IConstCustomPropertyInfo>
{
    using ValueType = const Objects::IDynamicPropertyValue&;
    using Equal = Core::DynamicPropertyValueEquals;
    static Objects::CCustomPropertyInfo MakeEmptyInfo() { return Objects::CCustomPropertyInfo("", ""); }
    static const Objects::IDynamicPropertyValue& GetDefault(const Objects::IConstCustomPropertyInfo& info)
    {
        return info.GetDefaultValue();
    }
};

} // namespace Velmo::DataModel
