/*
 * Instantiates the static factory that ties CFunctionsComposition to the IFunction interface.
 */
#include "Velmo/Math/FunctionsComposition.h"

#include "Velmo/Runtime/StaticFactory.h"

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CFunctionsComposition, Velmo::Math::IFunction>;
