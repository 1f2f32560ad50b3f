#pragma once

// Serializers of counted containers. Key scheme inside the container's object, for the item
// prefix P: the item count under P + "Count" (WriteInt), then each item under P followed by
// its decimal index from 0. Texts are written with WriteString, int with WriteInt, double
// with WriteDouble and serializable items with WriteObject; reads never convert.
//
// Lists of texts (char* or const char*) read by a deserializer hold array-new texts that the
// list's owner frees with delete[]; the deserializer frees a text it replaces or removes.
//
// A stored count is outside input: a negative count, one above kMaxStoredItemCount, or (for
// a vector resized to it) one whose last item the stream does not hold fails the read
// before anything is allocated, and is logged.

#include <cstdint>
#include <list>
#include <type_traits>
#include <utility>

#include "Velmo/Core/Array.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

// Largest item count a stored container may declare.
inline constexpr std::int32_t kMaxStoredItemCount = 1 << 20;

namespace Detail {

// Builds the item names of one prefix in a single reused string.
class CItemNames
{
public:
    explicit CItemNames(const char* prefix);
    const char* Count();
    const char* Item(int index);

private:
    Core::CCharString m_name;
    int m_prefixLength;
};

// False, with a log line, for a count that no sound container declares.
bool CheckStoredCount(const char* prefix, std::int32_t count);
// Logs a count whose last item is missing from a stream that claims to be complete.
void LogMissingItems(const char* prefix, std::int32_t count);

bool WriteItem(IWriteDataStream& stream, const char* name, const char* text);
bool WriteItem(IWriteDataStream& stream, const char* name, int value);
bool WriteItem(IWriteDataStream& stream, const char* name, double value);
template <class X>
    requires std::is_base_of_v<ISerialize, X>
bool WriteItem(IWriteDataStream& stream, const char* name, const X& item)
{
    return stream.WriteObject(name, item);
}

// On success a text item is replaced by the new text and its old text freed.
bool ReadItem(const IReadDataStream& stream, const char* name, char*& text);
bool ReadItem(const IReadDataStream& stream, const char* name, const char*& text);
bool ReadItem(const IReadDataStream& stream, const char* name, int& value);
bool ReadItem(const IReadDataStream& stream, const char* name, double& value);
template <class X>
    requires std::is_base_of_v<IDeSerialize, X>
bool ReadItem(const IReadDataStream& stream, const char* name, X& item)
{
    return stream.ReadObject(name, item);
}

// Frees what an item owns before the item leaves a container (texts only).
inline void ReleaseItem(char*& text)
{
    delete[] text;
    text = nullptr;
}
inline void ReleaseItem(const char*& text)
{
    delete[] text;
    text = nullptr;
}
template <class X>
void ReleaseItem(X&)
{
}

// True when the stream holds a value of X's kind under `name`; reads nothing into items.
bool HasObject(const IReadDataStream& stream, const char* name);
bool HasText(const IReadDataStream& stream, const char* name);
template <class X>
bool HasItem(const IReadDataStream& stream, const char* name)
{
    if constexpr (std::is_same_v<X, char*> || std::is_same_v<X, const char*>)
        return HasText(stream, name);
    else if constexpr (std::is_same_v<X, int>)
    {
        int value = 0;
        return stream.ReadInt(name, &value);
    }
    else if constexpr (std::is_same_v<X, double>)
    {
        double value = 0;
        return stream.ReadDouble(name, &value);
    }
    else
        return HasObject(stream, name);
}

// Uniform access to the framework's vectors and arrays.
template <class V>
int VectorSize(const V& vector)
{
    return static_cast<int>(vector.GetSize());
}
template <class V>
struct TIsArray : std::false_type
{
};
template <class T>
struct TIsArray<Core::Array<T>> : std::true_type
{
};
// Arrays size exactly; framework vectors are allowed to shrink their storage.
template <class V>
void ResizeVector(V& vector, int size)
{
    if constexpr (TIsArray<V>::value)
        vector.SetSize(size);
    else
        vector.SetSize(size, true);
}
template <class V>
using VectorItem = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;

} // namespace Detail

// Writes a list (std::list of texts, int or serializable items).
template <class Container>
class TStdContainerSerializer : public virtual ISerialize
{
public:
    TStdContainerSerializer(const Container& container, const char* itemPrefix)
        : m_container(&container), m_itemPrefix(itemPrefix)
    {
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        Detail::CItemNames names(m_itemPrefix.GetCString());
        bool written = stream.WriteInt(names.Count(), static_cast<std::int32_t>(m_container->size()));
        int index = 0;
        for (const auto& item : *m_container)
            written = Detail::WriteItem(stream, names.Item(index++), item) && written;
        return written;
    }

private:
    const Container* m_container;
    Core::CCharString m_itemPrefix;
};

// Reads a list written by TStdContainerSerializer: existing items are read in place, further
// ones appended, surplus ones removed. The initializer (not owned) prepares each new item
// before it is read.
template <class X, class Container = std::list<X>>
class TStdContainerDeSerializer : public virtual IDeSerialize
{
public:
    TStdContainerDeSerializer(Container& container, const char* itemPrefix, Core::TIArgCommand<X&>* initializer = nullptr)
        : m_container(&container), m_itemPrefix(itemPrefix), m_initializer(initializer)
    {
    }

    // True once DeSerialize has been called.
    bool HasRun() const { return m_ran; }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        m_ran = true;
        const char* prefix = m_itemPrefix.GetCString();
        Detail::CItemNames names(prefix);
        const bool partial = stream.IsPartial();
        std::int32_t count = 0;
        if (!stream.ReadInt(names.Count(), &count))
        {
            if (!partial)
                return false;
            count = static_cast<std::int32_t>(m_container->size());
        }
        else if (!Detail::CheckStoredCount(prefix, count))
            return false;

        bool allRead = true;
        int index = 0;
        auto position = m_container->begin();
        for (; position != m_container->end() && index < count; ++position, ++index)
            allRead = Detail::ReadItem(stream, names.Item(index), *position) && allRead;

        if (position == m_container->end())
        {
            // A partial stream keeps even the items it lacks, so it must hold the last one
            // counted: a count alone does not make the list grow.
            if (partial && index < count && !Detail::HasItem<X>(stream, names.Item(count - 1)))
            {
                Detail::LogMissingItems(prefix, count);
                return false;
            }
            for (; index < count; ++index)
            {
                // Made and read in place: items may be costly to copy.
                X& item = m_container->emplace_back();
                if (m_initializer != nullptr)
                    m_initializer->Execute(item);
                const bool read = Detail::ReadItem(stream, names.Item(index), item);
                if (!read && !partial)
                {
                    Detail::ReleaseItem(item);
                    m_container->pop_back();
                }
                if (!read)
                {
                    allRead = false;
                    if (!partial)
                        break;
                }
            }
        }
        else
        {
            for (auto surplus = position; surplus != m_container->end(); ++surplus)
                Detail::ReleaseItem(*surplus);
            m_container->erase(position, m_container->end());
        }
        return allRead || partial;
    }

private:
    Container* m_container;
    Core::CCharString m_itemPrefix;
    Core::TIArgCommand<X&>* m_initializer;
    bool m_ran = false;
};

// Writes every element of a framework vector or Array.
template <class V>
class TVectorSerializer : public virtual ISerialize
{
public:
    TVectorSerializer(const V& vector, const char* itemPrefix) : m_vector(&vector), m_itemPrefix(itemPrefix) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        Detail::CItemNames names(m_itemPrefix.GetCString());
        const int size = Detail::VectorSize(*m_vector);
        bool written = stream.WriteInt(names.Count(), size);
        for (int index = 0; index < size; ++index)
            written = Detail::WriteItem(stream, names.Item(index), (*m_vector)[index]) && written;
        return written;
    }

private:
    const V* m_vector;
    Core::CCharString m_itemPrefix;
};

// Reads each element of a vector at its current size; true when all were read or the
// stream is partial.
template <class V>
class TVectorDeSerializer : public virtual IDeSerialize
{
public:
    TVectorDeSerializer(V& vector, const char* itemPrefix) : m_vector(&vector), m_itemPrefix(itemPrefix) {}

    bool DeSerialize(const IReadDataStream& stream) override { return ReadElements(stream); }

protected:
    bool ReadElements(const IReadDataStream& stream)
    {
        Detail::CItemNames names(m_itemPrefix.GetCString());
        const int size = Detail::VectorSize(*m_vector);
        bool allRead = true;
        for (int index = 0; index < size; ++index)
            allRead = Detail::ReadItem(stream, names.Item(index), (*m_vector)[index]) && allRead;
        return allRead || stream.IsPartial();
    }

    V* m_vector;
    Core::CCharString m_itemPrefix;
};

// Resizes the vector to the stored count (shrinking allowed), then reads each element.
// Without a count the read fails; a partial stream still updates the current elements.
template <class V>
class TDynamicVectorDeSerializer : public TVectorDeSerializer<V>
{
public:
    using TVectorDeSerializer<V>::TVectorDeSerializer;

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const char* prefix = this->m_itemPrefix.GetCString();
        Detail::CItemNames names(prefix);
        std::int32_t count = 0;
        if (!stream.ReadInt(names.Count(), &count))
        {
            if (stream.IsPartial())
                this->ReadElements(stream);
            return false;
        }
        if (!Detail::CheckStoredCount(prefix, count))
            return false;
        // A complete stream must hold the last item before room is made for all of them.
        if (count > Detail::VectorSize(*this->m_vector) && !stream.IsPartial() &&
            !Detail::HasItem<Detail::VectorItem<V>>(stream, names.Item(count - 1)))
        {
            Detail::LogMissingItems(prefix, count);
            return false;
        }
        Detail::ResizeVector(*this->m_vector, count);
        return this->ReadElements(stream);
    }
};

} // namespace Velmo::Serialization
