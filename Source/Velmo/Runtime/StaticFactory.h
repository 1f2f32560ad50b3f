#pragma once

#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"

namespace Velmo::Runtime {

// Registers the static TObjectFactory<C, I> while the module loads; `registered` holds the
// result. A registration is made in one source file by an explicit instantiation:
//     template struct Velmo::Runtime::TStaticFactory<CMyClass, IMyInterface>;
// Targets link the framework whole, so such a file is never dropped by the linker.
template <class C, class I>
struct TStaticFactory
{
    static const bool registered;
};

template <class C, class I>
const bool TStaticFactory<C, I>::registered =
    RegisterFactory(TClassId<C>::Get(), TInterfaceId<I>::Get(), TObjectFactory<C, I>::GetFactory());

} // namespace Velmo::Runtime
