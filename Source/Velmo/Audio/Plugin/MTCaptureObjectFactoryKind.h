#pragma once

#include <cstring>

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/RefCountItem.h"

namespace Velmo::Audio::Plugin
{

// How the thread-safe capture-object factories hold, copy and destroy a value
// of type T: texts (const char*) or cloneable objects given by constant
// reference (functions, dynamic property values).
template <class T>
struct TMTCaptureObjectFactoryKind;

template <>
struct TMTCaptureObjectFactoryKind<const char*>
{
    static constexpr bool IsText = true;
    // What a held value points at.
    using Object = const char;
    // The holder of a shared input item.
    using ItemHolder = Core::CCharString;

    static const char* Address(const char* value) { return value; }
    // Input items hold a framework string, which has no null state: a null
    // text is taken as "", so storing null over "" is no change.
    static const char* ForItem(const char* value) { return value ? value : ""; }
    // An array-new copy; null for null.
    static char* MakeCopy(const char* value)
    {
        if (!value)
            return nullptr;
        const std::size_t size = std::strlen(value) + 1;
        char* copy = new char[size];
        std::memcpy(copy, value, size);
        return copy;
    }
    static void Destroy(const char* value) { delete[] value; }
    // An item that owns `value`, an array-new text (null gives "").
    template <class Item>
    static Item* AdoptInItem(const char* value)
    {
        return new Item(const_cast<char*>(value), true);
    }
};

template <class X>
struct TMTCaptureObjectFactoryKind<const X&>
{
    static constexpr bool IsText = false;
    using Object = const X;
    using ItemHolder = Core::OwnedPtr<const X>;

    static const X* Address(const X& value) { return &value; }
    static const X& ForItem(const X& value) { return value; }
    static X* MakeCopy(const X* value) { return value ? value->Clone() : nullptr; }
    static X* MakeCopy(const X& value) { return value.Clone(); }
    static void Destroy(const X* value) { delete value; }
    template <class Item>
    static Item* AdoptInItem(const X& value)
    {
        return new Item(&value);
    }
};

} // namespace Velmo::Audio::Plugin
