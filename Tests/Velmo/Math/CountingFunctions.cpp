#include "CountingFunctions.h"

#include "Velmo/Runtime/StaticFactory.h"

template struct Velmo::Runtime::TStaticFactory<VelmoTests::CCountingFunction, Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<VelmoTests::CCountingBinaryFunction, Velmo::Math::IBinaryFunction>;
template struct Velmo::Runtime::TStaticFactory<VelmoTests::CCountingConstant, Velmo::Math::IConstant>;
