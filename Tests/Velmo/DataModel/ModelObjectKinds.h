/*
 * Describes each kind of model object by a struct with the same set of names, so that one typed
 * test body can run on all of them. A test makes an object with Create, stores value 1 or 2 with
 * Set and asks Which what the object now holds. The type aliases and interface ids let it reach
 * the same object through its read-only or writable interface. Except for Param, a new object
 * holds a value that Which answers with -1, so it differs from both test values and from the
 * default.
 */
#pragma once

#include <cstring>
#include <memory>

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "ModelObjectTestSupport.h"

// The five value kinds of model objects, for typed tests: how to make one, and two values
// (1 and 2) to store and recognise; Which gives 0 for the descriptor's default and -1 for
// anything else.
namespace Velmo::Tests::Kinds
{

using namespace DataModel;
using namespace DataModel::Objects;

struct Param
{
    using Object = CCaptureParam;
    using IConst = IConstCaptureParam;
    using IWritable = ICaptureParam;
    static constexpr const char* ConstId = InterfaceIds::ConstCaptureParam;
    static constexpr const char* WritableId = InterfaceIds::CaptureParam;
    static constexpr bool IsProperty = false;

    // O may be a class derived from Object, so a test can create its own subclass with the same
    // setup. The caller owns the result.
    template <class O = Object>
    static O* Create()
    {
        auto* object = new O();
        const CParamInfo info(2, 0, 1, 0.5, "Gain");
        object->GetInfo().Set(&info);
        // Equals the descriptor's default, so Which gives 0 for a new Param, unlike the other
        // kinds.
        object->SetValue(0.5);
        return object;
    }
    // Any number other than 1 selects the second value; this holds for Set in the other kinds too.
    static void Set(Object& object, int which) { object.SetValue(which == 1 ? 0.25 : 0.75); }
    static int Which(const Object& object)
    {
        const double value = object.GetValue();
        // Exact comparison works here because 0.25, 0.5 and 0.75 have exact binary forms.
        return value == 0.25 ? 1 : value == 0.75 ? 2 : value == 0.5 ? 0 : -1;
    }
};

struct String
{
    using Object = CCaptureString;
    using IConst = IConstCaptureString;
    using IWritable = ICaptureString;
    static constexpr const char* ConstId = InterfaceIds::ConstCaptureString;
    static constexpr const char* WritableId = InterfaceIds::CaptureString;
    static constexpr bool IsProperty = false;

    template <class O = Object>
    static O* Create()
    {
        // The starting text differs from the default set on the next line, so Which can tell an
        // untouched object (-1) from a reset one (0).
        auto* object = new O("start");
        object->GetInfo().SetDefaultValue("fallback");
        return object;
    }
    static void Set(Object& object, int which) { object.SetValue(which == 1 ? "alpha" : "beta"); }
    static int Which(const Object& object)
    {
        const char* value = object.GetValue();
        // A null text must be caught here, because strcmp may not be given null.
        if (value == nullptr)
            return -1;
        return !std::strcmp(value, "alpha") ? 1 : !std::strcmp(value, "beta") ? 2 : !std::strcmp(value, "fallback") ? 0
                                                                                                                  : -1;
    }
};

// Curves, surfaces and properties hold constants 2 and 3; their descriptors' defaults are 0.
inline int WhichConstant(double value) { return value == 2 ? 1 : value == 3 ? 2 : value == 0 ? 0 : -1; }

struct Curve
{
    using Object = CCaptureCurve;
    using IConst = IConstCaptureCurve;
    using IWritable = ICaptureCurve;
    static constexpr const char* ConstId = InterfaceIds::ConstCaptureCurve;
    static constexpr const char* WritableId = InterfaceIds::CaptureCurve;
    static constexpr bool IsProperty = false;

    template <class O = Object>
    static O* Create()
    {
        // Starts with the constant 7, which WhichConstant answers with -1.
        return new O(new Math::CConstantFunction(7), 1);
    }
    static void Set(Object& object, int which) { object.SetValue(Math::CConstantFunction(which == 1 ? 2 : 3)); }
    // A constant function has the same value everywhere, so evaluating it at 0 is enough to
    // recognise it.
    static int Which(const Object& object) { return WhichConstant(object.GetValue().Evaluate(0)); }
};

struct Surface
{
    using Object = CCaptureSurface;
    using IConst = IConstCaptureSurface;
    using IWritable = ICaptureSurface;
    static constexpr const char* ConstId = InterfaceIds::ConstCaptureSurface;
    static constexpr const char* WritableId = InterfaceIds::CaptureSurface;
    static constexpr bool IsProperty = false;

    template <class O = Object>
    static O* Create()
    {
        return new O(new Math::CConstantBinaryFunction(7), 1);
    }
    static void Set(Object& object, int which) { object.SetValue(Math::CConstantBinaryFunction(which == 1 ? 2 : 3)); }
    // Works as for curves, but a surface takes two arguments.
    static int Which(const Object& object) { return WhichConstant(object.GetValue().Evaluate(0, 0)); }
};

struct Property
{
    using Object = CCaptureCustomProperty;
    using IConst = IConstCaptureCustomProperty;
    using IWritable = ICaptureCustomProperty;
    static constexpr const char* ConstId = InterfaceIds::ConstCaptureCustomProperty;
    static constexpr const char* WritableId = InterfaceIds::CaptureCustomProperty;
    // The one kind where this is true, so typed tests can branch on it at compile time.
    static constexpr bool IsProperty = true;

    template <class O = Object>
    static O* Create()
    {
        // Created without a value and then given the constant 7, so that it does not start out as
        // empty.
        auto* object = new O(nullptr);
        const Math::CConstantFunction function(7);
        object->SetValue(CurvePropertyValue(&function));
        return object;
    }
    static void Set(Object& object, int which)
    {
        const Math::CConstantFunction function(which == 1 ? 2 : 3);
        object.SetValue(CurvePropertyValue(&function));
    }
    static int Which(const Object& object)
    {
        // The default of a property is the empty value, not a curve of constant 0, so it has to be
        // recognised before a constant is looked for.
        if (object.GetValue().IsEqual(CEmptyDynamicPropertyValue()))
            return 0;
        const int which = WhichConstant(ConstantOf(object.GetValue()));
        // A curve of constant 0 is a real value here, so the 0 from WhichConstant becomes -1. A
        // value without a function gives NaN, which equals no constant and also ends as -1.
        return which == 0 ? -1 : which;
    }
};

} // namespace Velmo::Tests::Kinds
