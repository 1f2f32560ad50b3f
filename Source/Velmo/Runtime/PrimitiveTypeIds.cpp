/*
 * Registers factories for char, float and double, each offered as itself.
 */
#include "Velmo/Runtime/PrimitiveTypeIds.h"

#include "Velmo/Runtime/StaticFactory.h"

template struct Velmo::Runtime::TStaticFactory<char, char>;
template struct Velmo::Runtime::TStaticFactory<float, float>;
template struct Velmo::Runtime::TStaticFactory<double, double>;
