#pragma once

#include "Velmo/Serialization/TypeSerializable.h"

namespace Velmo::Math {

// Anything that maps one double to another. Evaluation is const and free of side effects,
// so an unchanged function may be evaluated from several threads at once (the audio
// thread included).
class IBaseFunction
{
public:
    virtual double Evaluate(double x) const = 0;
    virtual ~IBaseFunction() = default;
};

// A function of one variable that can be cloned, stored and created back from its class id
// through the object factory registry (the type of curve values).
class IFunction : public virtual Serialization::ITypeSerializable, public virtual IBaseFunction
{
public:
    static constexpr char InterfaceId[] = "{EC7456EE-AA8C-421c-B49E-3E5CA6519665}";
    static constexpr char InterfaceName[] = "IFunction";

    // A deep copy of the same concrete class, owned by the caller.
    virtual IFunction* Clone() const = 0;
};

} // namespace Velmo::Math
