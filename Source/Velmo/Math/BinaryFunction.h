#pragma once

#include "Velmo/Serialization/TypeSerializable.h"

namespace Velmo::Math {

// A function of two variables that can be cloned, stored and created back from its class id
// through the object factory registry (the type of surface values). Evaluation is const and
// free of side effects.
class IBinaryFunction : public virtual Serialization::ITypeSerializable
{
public:
    static constexpr char InterfaceId[] = "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}";
    static constexpr char InterfaceName[] = "IBinaryFunction";

    virtual double Evaluate(double x, double y) const = 0;
    // A deep copy of the same concrete class, owned by the caller.
    virtual IBinaryFunction* Clone() const = 0;
};

} // namespace Velmo::Math
