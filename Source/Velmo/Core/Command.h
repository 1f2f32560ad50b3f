#pragma once

#include <cassert>
#include <type_traits>

namespace Velmo::Core
{

// Deferred calls (event listeners, timer targets, work for other threads).
class ICommand
{
public:
    virtual void Execute() = 0;
    virtual ~ICommand() = default;
};

template <class Arg>
class TIArgCommand
{
public:
    virtual void Execute(Arg argument) = 0;
    virtual ~TIArgCommand() = default;
};

template <class R>
class TIReturnCommand
{
public:
    virtual R Execute() = 0;
    virtual ~TIReturnCommand() = default;
};

template <class R, class Arg>
class TIArgReturnCommand
{
public:
    virtual R Execute(Arg argument) = 0;
    virtual ~TIArgReturnCommand() = default;
};

// Binds a member function of an existing object; the object is not owned.
// Both the object and the method must be set before Execute().
template <class T>
class TCommand : public ICommand
{
public:
    using MethodType = void (T::*)();

    TCommand() = default;
    TCommand(T* object, MethodType method) : method(method), object(object) {}

    void Execute() override
    {
        assert(object && method);
        (object->*method)();
    }

    MethodType method = nullptr;
    T* object = nullptr;
};

template <class T>
class TConstCommand : public ICommand
{
public:
    using MethodType = void (T::*)() const;

    TConstCommand() = default;
    TConstCommand(const T* object, MethodType method) : method(method), object(object) {}

    void Execute() override
    {
        assert(object && method);
        (object->*method)();
    }

    MethodType method = nullptr;
    const T* object = nullptr;
};

template <class T, class R>
class TReturnCommand : public TIReturnCommand<R>
{
public:
    using MethodType = R (T::*)();

    TReturnCommand() = default;
    TReturnCommand(T* object, MethodType method) : method(method), object(object) {}

    R Execute() override
    {
        assert(object && method);
        return (object->*method)();
    }

    MethodType method = nullptr;
    T* object = nullptr;
};

// Calls the method only when both object and method are set, else does nothing.
template <class T, class Arg>
class TArgCommand : public TIArgCommand<Arg>
{
public:
    using ObjectType = T;
    using ArgType = Arg;
    using MethodType = void (T::*)(Arg);

    TArgCommand() = default;
    TArgCommand(T* object, MethodType method) : method(method), object(object) {}

    void Execute(Arg argument) override
    {
        if (object && method)
            (object->*method)(static_cast<Arg>(argument));
    }

    MethodType method = nullptr;
    T* object = nullptr;
};

template <class T, class Arg>
class TConstArgCommand : public TIArgCommand<Arg>
{
public:
    using ObjectType = const T;
    using ArgType = Arg;
    using MethodType = void (T::*)(Arg) const;

    TConstArgCommand() = default;
    TConstArgCommand(const T* object, MethodType method) : method(method), object(object) {}

    void Execute(Arg argument) override
    {
        if (object && method)
            (object->*method)(static_cast<Arg>(argument));
    }

    MethodType method = nullptr;
    const T* object = nullptr;
};

template <class T, class R, class Arg>
class TArgReturnCommand : public TIArgReturnCommand<R, Arg>
{
public:
    using MethodType = R (T::*)(Arg);

    TArgReturnCommand() = default;
    TArgReturnCommand(T* object, MethodType method) : method(method), object(object) {}

    R Execute(Arg argument) override
    {
        assert(object && method);
        return (object->*method)(static_cast<Arg>(argument));
    }

    MethodType method = nullptr;
    T* object = nullptr;
};

// Turns an argument command C (TArgCommand or TConstArgCommand) into a plain
// ICommand by storing its argument. For an argument passed by reference or
// by pointer, ownership 1 makes the wrapper destroy the argument object
// (a text with array delete).
// Not copyable: it may own its argument.
template <class C>
class TArgCommandWrapper : public ICommand, public C
{
public:
    using ArgType = typename C::ArgType;
    using StoredType = std::conditional_t<std::is_reference_v<ArgType>,
                                          std::remove_reference_t<ArgType>*,
                                          std::remove_cv_t<ArgType>>;

    TArgCommandWrapper(typename C::ObjectType* object, typename C::MethodType method,
                       ArgType argument, int ownership = 0)
        : C(object, method), argument(StoreArgument(argument)), ownership(ownership)
    {
    }

    TArgCommandWrapper(const TArgCommandWrapper&) = delete;
    TArgCommandWrapper& operator=(const TArgCommandWrapper&) = delete;

    ~TArgCommandWrapper() override
    {
        if constexpr (std::is_pointer_v<StoredType>)
        {
            // Texts are array-new copies; every other argument object is a single object.
            if (ownership == 1)
            {
                if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<StoredType>>, char>)
                    delete[] argument;
                else
                    delete argument;
            }
        }
    }

    using C::Execute;

    void Execute() override
    {
        if constexpr (std::is_reference_v<ArgType>)
            C::Execute(static_cast<ArgType>(*argument));
        else
            C::Execute(argument);
    }

    StoredType argument;
    int ownership;

private:
    static StoredType StoreArgument(ArgType value)
    {
        if constexpr (std::is_reference_v<ArgType>)
            return &value;
        else
            return value;
    }
};

} // namespace Velmo::Core
