/*
 * Instantiates one factory per wrapped function of two variables, each tying a TBinaryFunction
 * type to the IBinaryFunction interface. The function's address is the template argument, so each
 * line names a distinct type with its own class id. A new function needs its entry in the header
 * before its line here, because the class takes its id from that entry.
 */
#include "Velmo/Math/LibraryBinaryFunction.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace {
namespace FL = Velmo::Math::FunctionsLibrary;
using Velmo::Math::IBinaryFunction;
using Velmo::Math::TBinaryFunction;
} // namespace

template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::And>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Average>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::BitValue>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Difference>, IBinaryFunction>;
// Distance is marked as not shared in the header, so it has no GetInstance; the factory does not
// depend on that flag. The same holds for Module below.
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Distance>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Division>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Equality>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::GreaterThan>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::GreaterThanEqual>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::LowerThan>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::LowerThanEqual>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Max>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Min>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Module>, IBinaryFunction>;
// Module and Modulo are separate functions with separate ids and differ in sharing too; swapping
// the two names still compiles but selects the other type.
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Modulo>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::NotEqual>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Or>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Power>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Product>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Sum>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::X>, IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<TBinaryFunction<&FL::Y>, IBinaryFunction>;
