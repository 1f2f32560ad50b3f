#pragma once

namespace Velmo::Core
{

// Root of every object that can be deleted through an interface pointer.
class IDestroy
{
public:
    virtual ~IDestroy() = default;
};

// A type-erased holder: hands out the object it holds as an untyped pointer.
class IVoid : public virtual IDestroy
{
public:
    virtual const void* GetVoid() const = 0;
    virtual void* GetVoid() = 0;
};

} // namespace Velmo::Core
