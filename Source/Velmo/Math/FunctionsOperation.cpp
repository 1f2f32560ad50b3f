/*
 * Holds the explicit instantiations of the four list operations that the header declares extern,
 * together with their static factories for IFunction.
 */
#include "Velmo/Math/FunctionsOperation.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math {

// A further operation needs its own TOperationClassId specialisation first, because ClassId is
// read from it.
template class TFunctionsOperation<&FunctionsLibrary::Sum>;
template class TFunctionsOperation<&FunctionsLibrary::Product>;
template class TFunctionsOperation<&FunctionsLibrary::Difference>;
template class TFunctionsOperation<&FunctionsLibrary::Division>;

} // namespace Velmo::Math

namespace {
namespace FL = Velmo::Math::FunctionsLibrary;
using Velmo::Math::IFunction;
using Velmo::Math::TFunctionsOperation;
} // namespace

template struct Velmo::Runtime::TStaticFactory<TFunctionsOperation<&FL::Sum>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunctionsOperation<&FL::Product>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunctionsOperation<&FL::Difference>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunctionsOperation<&FL::Division>, IFunction>;
