#pragma once

// Records of a name and a value, each written as "name" (WriteString) and "value" (the
// writer of the value's type; a typed object for the typed pointer). Copies copy the name
// and the value; a typed pointer's copy shares the same object.

#include <type_traits>

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

namespace Detail {

// Reads a text into `out`; a null text leaves `out` without storage, unlike "".
inline bool ReadText(const IReadDataStream& stream, const char* name, Core::CCharString& out)
{
    char* text = nullptr;
    if (!stream.ReadString(name, &text))
        return false;
    out.Adopt(text);
    return true;
}

// Writes a string, or a null text when it never held one.
inline bool WriteText(IWriteDataStream& stream, const char* name, const Core::CCharString& text)
{
    return stream.WriteString(name, text.GetSize() == 0 ? nullptr : text.GetCString());
}

// Copies a value; a string that never held a text stays so (a plain string copy gives "").
template <class V>
void CopyValue(V& to, const V& from)
{
    to = from;
}
inline void CopyValue(Core::CCharString& to, const Core::CCharString& from)
{
    if (from.GetSize() == 0)
        to.Clear(true);
    else
        to = from;
}

template <class T>
struct TNamedValueStorage
{
    using Type = T;
};

template <>
struct TNamedValueStorage<char*>
{
    using Type = Core::CCharString;
};

} // namespace Detail

// A name and a value of type T: int, double, char* (kept as a framework string) or a
// serializable class. A text record also reads successfully from a partial stream; the
// others need both entries.
template <class T>
class TSerializableNamedValue : public virtual ISerializable
{
public:
    using ValueType = typename Detail::TNamedValueStorage<T>::Type;

    TSerializableNamedValue() : value() {}
    TSerializableNamedValue(const char* name, const ValueType& value) : name(name), value() { Detail::CopyValue(this->value, value); }
    // A text record keeps a null value null.
    TSerializableNamedValue(const char* name, const char* value)
        requires std::is_same_v<T, char*>
        : name(name), value(value)
    {
    }
    TSerializableNamedValue(const TSerializableNamedValue& other) : name(other.name), value()
    {
        Detail::CopyValue(value, other.value);
    }
    TSerializableNamedValue& operator=(const TSerializableNamedValue& other)
    {
        name = other.name;
        Detail::CopyValue(value, other.value);
        return *this;
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", name.GetCString());
        bool valueWritten;
        if constexpr (std::is_same_v<T, int>)
            valueWritten = stream.WriteInt("value", value);
        else if constexpr (std::is_same_v<T, double>)
            valueWritten = stream.WriteDouble("value", value);
        else if constexpr (std::is_same_v<T, char*>)
            valueWritten = Detail::WriteText(stream, "value", value);
        else
            valueWritten = stream.WriteObject("value", value);
        return nameWritten && valueWritten;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool nameRead = Detail::ReadText(stream, "name", name);
        bool valueRead;
        if constexpr (std::is_same_v<T, int>)
            valueRead = stream.ReadInt("value", &value);
        else if constexpr (std::is_same_v<T, double>)
            valueRead = stream.ReadDouble("value", &value);
        else if constexpr (std::is_same_v<T, char*>)
            valueRead = Detail::ReadText(stream, "value", value);
        else
            valueRead = stream.ReadObject("value", value);
        if constexpr (std::is_same_v<T, char*>)
            return (nameRead && valueRead) || stream.IsPartial();
        else
            return nameRead && valueRead;
    }

    Core::CCharString name;
    ValueType value;
};

// A name and a shared, reference-counted object of interface T stored as a typed object, so
// that reading recreates its concrete class through the registry.
template <class T>
class TSerializableNamedTypedPointer : public virtual ISerializable
{
public:
    using Item = Core::RefCountItem<T*, Core::OwnedPtr<T>>;

    TSerializableNamedTypedPointer() = default;
    // Takes over `object`.
    TSerializableNamedTypedPointer(const char* name, T* object) : name(name) { SetObject(object); }
    // A copy owns a clone of the object, so that reading into one of them never changes the
    // other; only objects without Clone are shared.
    TSerializableNamedTypedPointer(const TSerializableNamedTypedPointer& other) : name(other.name) { CopyValue(other); }
    TSerializableNamedTypedPointer& operator=(const TSerializableNamedTypedPointer& other)
    {
        if (this != &other)
        {
            name = other.name;
            CopyValue(other);
        }
        return *this;
    }

    T* GetObject() const { return m_value.IsValid() ? m_value->GetValue() : nullptr; }
    // Takes over `object` (null clears); the previous object goes with its last reference.
    void SetObject(T* object)
    {
        if (object == nullptr)
        {
            m_value = nullptr;
            return;
        }
        auto* item = new Item(object);
        m_value = item;
        item->Release();
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", name.GetCString());
        CTypeSerializer typed(GetObject());
        return stream.WriteObject("value", typed) && nameWritten;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool nameRead = Detail::ReadText(stream, "name", name);
        T* const current = GetObject();
        T* slot = current;
        // The shared item owns the current object; the deserializer must not destroy it.
        TRuntimeDeSerializer<T> reader(&slot, nullptr, 0);
        const bool valueRead = stream.ReadObject("value", reader);
        if (!valueRead && !stream.IsPartial())
            slot = nullptr;
        if (slot != current)
            SetObject(slot);
        return (nameRead && valueRead) || stream.IsPartial();
    }

    Core::CCharString name;

private:
    void CopyValue(const TSerializableNamedTypedPointer& other)
    {
        T* object = other.GetObject();
        if constexpr (requires { object->Clone(); })
        {
            if (object != nullptr)
                if (T* clone = object->Clone())
                {
                    SetObject(clone);
                    return;
                }
        }
        m_value = other.m_value;
    }

    Core::RefCountItemPtr<T*> m_value;
};

// A name and a serializable T that the record points at and does not own.
template <class T>
class TSerializableNamedPointer : public virtual ISerializable
{
public:
    TSerializableNamedPointer() = default;
    TSerializableNamedPointer(const char* name, T* value) : name(name), value(value) {}
    TSerializableNamedPointer(const TSerializableNamedPointer& other) : name(other.name), value(other.value) {}
    TSerializableNamedPointer& operator=(const TSerializableNamedPointer& other)
    {
        name = other.name;
        value = other.value;
        return *this;
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool nameWritten = stream.WriteString("name", name.GetCString());
        return value != nullptr && stream.WriteObject("value", *value) && nameWritten;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool nameRead = Detail::ReadText(stream, "name", name);
        const bool valueRead = value != nullptr && stream.ReadObject("value", *value);
        return (nameRead && valueRead) || stream.IsPartial();
    }

    Core::CCharString name;
    T* value = nullptr;
};

} // namespace Velmo::Serialization
