#pragma once

namespace Velmo::Runtime
{

// An object that hands out its interfaces by interface id.
class IDynamicObject
{
public:
    static constexpr char InterfaceId[] = "{D8677D56-C42F-4831-BB39-F0F1036244A9}";
    static constexpr char InterfaceName[] = "Runtime::IDynamicObject";

    // The object seen through the interface `interfaceId`, or null.
    virtual const void* GetInterface(const char* interfaceId) const = 0;
    virtual void* GetInterface(const char* interfaceId) = 0;
    virtual ~IDynamicObject() = default;
};

} // namespace Velmo::Runtime
