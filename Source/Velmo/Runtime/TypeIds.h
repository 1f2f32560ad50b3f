#pragma once

namespace Velmo::Runtime {

// Class id of the concrete class C, a GUID text in braces. By default the class declares
//     static constexpr char ClassId[] = "{...}";
// itself (a class must not rely on an id inherited from a base); types that cannot carry
// one, such as primitive types, specialize this template.
template <class C>
struct TClassId
{
    static const char* Get() noexcept { return C::ClassId; }
};

// Interface id of the interface I. By default I declares
//     static constexpr char InterfaceId[] = "{...}";
// a type without one (a class offered through itself) uses its class id.
// The id is a text of static storage: a dynamic object files interfaces under it uncopied.
template <class I>
struct TInterfaceId
{
    static const char* Get() noexcept
    {
        if constexpr (requires { I::InterfaceId; })
            return I::InterfaceId;
        else
            return TClassId<I>::Get();
    }
};

// Printable name of the interface I, for the run-time type info. By default I declares
//     static constexpr char InterfaceName[] = "...";
// interfaces made from templates specialize this template instead.
template <class I>
struct TInterfaceName
{
    static const char* Get() noexcept { return I::InterfaceName; }
};

} // namespace Velmo::Runtime
