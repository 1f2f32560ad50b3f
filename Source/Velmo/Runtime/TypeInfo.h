#pragma once

#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::Runtime {

// Run-time type info of an interface: its printable name and its interface id.
class IRTTypeInfo
{
public:
    virtual const char* GetName() const = 0;
    virtual const char* GetId() const = 0;
    virtual ~IRTTypeInfo() = default;
};

// The type info of the interface I; one static instance per interface.
template <class I>
class TTypeInfo : public IRTTypeInfo
{
public:
    static const IRTTypeInfo& GetInstance()
    {
        static const TTypeInfo instance;
        return instance;
    }

    const char* GetName() const override { return TInterfaceName<I>::Get(); }
    const char* GetId() const override { return TInterfaceId<I>::Get(); }
};

} // namespace Velmo::Runtime
