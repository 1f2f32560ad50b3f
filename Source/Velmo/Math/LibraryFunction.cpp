/*
 * Instantiates one factory per wrapped function of one variable, each tying a TFunction type to
 * the IFunction interface. The list runs parallel to the entries in the header, which supply the
 * class ids and sharing flags. Adding a function means adding its header entry first and then a
 * line here; the compiler does not notice when the second step is forgotten.
 */
#include "Velmo/Math/LibraryFunction.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace {
namespace FL = Velmo::Math::FunctionsLibrary;
using Velmo::Math::IFunction;
using Velmo::Math::TFunction;
} // namespace

// The function address is part of the type, so TFunction<&FL::Abs> and TFunction<&FL::Ceil> are
// unrelated classes that meet only in IFunction.
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Abs>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Ceil>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Cos>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Cosh>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Exp>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Floor>, IFunction>;
// FromdB has no shared instance, although its counterpart TodB at the end of the list has one;
// both get a factory.
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::FromdB>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Identity>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Log>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Negate>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormExp1>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormExp2>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormExp3>, IFunction>;
// The unnumbered NormExp is a function of its own beside the three numbered ones, with its own id,
// and the NormLog group is built the same way.
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormExp>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormLog1>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormLog2>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormLog3>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormLog>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormSymSquare>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::NormSymSquareRoot>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Not>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Round>, IFunction>;
// This function and SignedSquareRoot are the other two without a shared instance, so code that
// needs one must create an object.
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::SignedSquare>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::SignedSquareRoot>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Sin>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Sinh>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Square>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::SquareRoot>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Tan>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::Tanh>, IFunction>;
template struct Velmo::Runtime::TStaticFactory<TFunction<&FL::TodB>, IFunction>;
