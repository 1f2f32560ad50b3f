#pragma once

// Growable vectors and the framework string.
//
// TNCDynamicVector<T, Growth> owns an array-new buffer of `capacity` elements of which the
// first `size` are in use; a reallocation does not keep the elements. TDynamicVector<T,
// Growth, Copier> keeps them, moving them with its Copier. The framework string is
// TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>: NUL-terminated UTF-8 text whose
// `size` counts the NUL ("" has size 1, a never-filled string size 0). Every string operation
// lives on TNCDynamicVector<char, Growth>.
//
// Single-threaded: an owner sharing a vector across threads guards it with its own lock.
// Element access goes straight to `data` (index below `size`); nothing checks bounds.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Velmo::Core
{

// Geometric growth by 3/2 with capacities in multiples of 4; used by the string so that
// repeated appends stay cheap.
class CExpGrowthStrategy
{
public:
    // Capacity the storage should have for `newSize` elements, given the current one.
    static int GetTargetCapacity(int newSize, int capacity)
    {
        if (newSize > capacity)
            return RoundUp4(std::max<int64_t>(newSize, int64_t(capacity) * 3 / 2));
        if (newSize >= (2 * int64_t(capacity)) / 3)
            return capacity;
        return newSize <= 0 ? 0 : RoundUp4(newSize);
    }

private:
    static int RoundUp4(int64_t value)
    {
        const int64_t rounded = (value + 3) / 4 * 4;
        return rounded > INT32_MAX ? int(value) : int(rounded);
    }
};

// Growth by `step` elements only, which keeps the capacity tight for small, mostly fixed-size
// arrays; a shrink (when allowed) cuts the capacity to exactly the size once the size is more
// than `step` below it.
class CStepGrowthStrategy
{
public:
    int GetTargetCapacity(int newSize, int capacity) const
    {
        if (newSize > capacity)
            return std::max(newSize, capacity + step);
        return newSize < capacity - step ? newSize : capacity;
    }

    int step = 1;
};

// Moves kept elements with a raw byte copy (numbers and the string).
struct TMemoryCopier
{
    template <class T>
    static void Copy(T* destination, const T* source, int count)
    {
        static_assert(std::is_trivially_copyable_v<T>, "TMemoryCopier needs trivially copyable elements");
        if (count > 0)
            std::memcpy(destination, source, size_t(count) * sizeof(T));
    }
};

// Moves kept elements by assignment into default-constructed storage (class elements, pointers).
struct TEqualOperatorCopier
{
    template <class T>
    static void Copy(T* destination, const T* source, int count)
    {
        for (int i = 0; i < count; ++i)
            destination[i] = source[i];
    }
};

// Storage and sizing shared by every vector. Not copyable; movable.
template <class T, class Growth>
class TNCDynamicVectorBase : public Growth
{
public:
    TNCDynamicVectorBase() = default;

    // `count` default elements, size = capacity = count.
    explicit TNCDynamicVectorBase(int count)
    {
        if (count > 0)
        {
            data = new T[count]();
            size = capacity = count;
        }
    }

    TNCDynamicVectorBase(const TNCDynamicVectorBase&) = delete;
    TNCDynamicVectorBase& operator=(const TNCDynamicVectorBase&) = delete;

    TNCDynamicVectorBase(TNCDynamicVectorBase&& other) noexcept
        : Growth(other), data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
          capacity(std::exchange(other.capacity, 0))
    {
    }

    TNCDynamicVectorBase& operator=(TNCDynamicVectorBase&& other) noexcept
    {
        if (this != &other)
        {
            std::swap(static_cast<Growth&>(*this), static_cast<Growth&>(other));
            std::swap(data, other.data);
            std::swap(size, other.size);
            std::swap(capacity, other.capacity);
        }
        return *this;
    }

    virtual ~TNCDynamicVectorBase()
    {
        delete[] data;
        data = nullptr;
        size = capacity = 0;
    }

    // Sets `size`; grows or (with allowShrink) shrinks the storage as the growth strategy
    // decides. This variant does not keep the elements when the storage is replaced.
    virtual void SetSize(int newSize, bool allowShrink = false)
    {
        size = newSize;
        const int target = this->GetTargetCapacity(newSize, capacity);
        if (NeedsNewStorage(target, allowShrink))
            ReplaceStorage<void>(target, 0);
    }

    int GetSize() const { return size; }
    int GetCapacity() const { return capacity; }
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }

    T* data = nullptr;
    int size = 0;
    int capacity = 0;

protected:
    bool NeedsNewStorage(int target, bool allowShrink) const
    {
        return target > capacity || (allowShrink && target < capacity);
    }

    // New storage of `target` elements; with a Copier the first min(target, keep) elements of
    // the old storage are copied into it.
    template <class Copier>
    void ReplaceStorage(int target, int keep)
    {
        T* fresh = target > 0 ? new T[target] : nullptr;
        if constexpr (!std::is_void_v<Copier>)
        {
            if (keep > 0 && fresh && data)
                Copier::Copy(fresh, data, std::min(target, keep));
        }
        delete[] data;
        data = fresh;
        capacity = target;
    }
};

// Non-copying growable vector: after a reallocation its content is undefined
// (default-constructed for class elements).
template <class T, class Growth>
class TNCDynamicVector : public TNCDynamicVectorBase<T, Growth>
{
public:
    using TNCDynamicVectorBase<T, Growth>::TNCDynamicVectorBase;
    TNCDynamicVector() = default;
    TNCDynamicVector(TNCDynamicVector&&) noexcept = default;
    TNCDynamicVector& operator=(TNCDynamicVector&&) noexcept = default;
};

namespace Detail
{
// Printf-style formatting in the C locale into `buffer` of `capacity` bytes (capacity >= 1);
// truncates to fit and always writes the NUL. Returns the length written.
int FormatBounded(char* buffer, int capacity, const char* format, va_list args);
// Decimal conversion in the C locale; `out` gets the value (0 when nothing was read).
// True when at least one character was consumed.
bool ParseDouble(const char* text, double& out);
} // namespace Detail

// The string: every text operation of the framework. "Length" is size - 1 (0 when size is 0).
// A string whose size is below 2 reads as "" through every accessor.
template <class Growth>
class TNCDynamicVector<char, Growth> : public TNCDynamicVectorBase<char, Growth>
{
    using Base = TNCDynamicVectorBase<char, Growth>;

public:
    using Base::capacity;
    using Base::data;
    using Base::size;
    using Base::SetSize;

    TNCDynamicVector() = default;
    explicit TNCDynamicVector(int count) : Base(count) {}

    TNCDynamicVector(const char* text)
    {
        if (text)
            SetText(text, int(std::strlen(text)), true);
    }

    // adopt: takes `text` (an array-new buffer) as storage; otherwise copies it.
    TNCDynamicVector(char* text, bool adopt)
    {
        if (adopt)
            Adopt(text);
        else
            Assign(text, true);
    }

    TNCDynamicVector(const TNCDynamicVector& other) : Base() { Assign(other, true); }
    TNCDynamicVector(TNCDynamicVector&&) noexcept = default;

    TNCDynamicVector& operator=(const TNCDynamicVector& other)
    {
        Assign(other, true);
        return *this;
    }
    TNCDynamicVector& operator=(TNCDynamicVector&&) noexcept = default;
    TNCDynamicVector& operator=(const char* text)
    {
        Assign(text, true);
        return *this;
    }

    // Null text empties the string (no storage).
    void Assign(const char* text, bool allowShrink = false)
    {
        if (!text)
            SetSize(0, true);
        else
            SetText(text, int(std::strlen(text)), allowShrink);
    }

    void Assign(const TNCDynamicVector& other, bool allowShrink = false)
    {
        const char* text = other.GetCString();
        SetText(text, int(std::strlen(text)), allowShrink);
    }

    // Frees the storage and takes `text` (array-new, may be null) as the new storage.
    void Adopt(char* text)
    {
        if (text == data)
            return;
        delete[] data;
        data = text;
        size = capacity = text ? int(std::strlen(text)) + 1 : 0;
    }

    // Hands the storage (may be null) to the caller, who frees it with array delete.
    char* Detach()
    {
        char* text = data;
        data = nullptr;
        size = capacity = 0;
        return text;
    }

    // An array-new copy of the storage's first max(size, 1) bytes; always NUL-terminated.
    char* Duplicate() const
    {
        if (!data || size < 1)
        {
            char* empty = new char[1];
            empty[0] = 0;
            return empty;
        }
        char* copy = new char[size];
        std::memcpy(copy, data, size_t(size));
        return copy;
    }

    const char* GetCString() const { return size < 2 ? "" : data; }
    int GetLength() const { return size > 0 ? size - 1 : 0; }
    bool IsEmpty() const { return size == 0 || data[0] == 0; }

    void Append(const TNCDynamicVector& other, bool allowShrink = false)
    {
        AppendBytes(other.GetCString(), other.GetLength(), allowShrink);
    }

    // Null or "" leaves the string unchanged.
    void Append(const char* text, bool allowShrink = false)
    {
        if (text && *text)
            AppendBytes(text, int(std::strlen(text)), allowShrink);
    }

    // `count` bytes and a NUL; count < 0 does nothing, 0 turns a never-filled string into "".
    void Append(const char* bytes, int count, bool allowShrink = false)
    {
        if (count >= 0)
            AppendBytes(bytes, count, allowShrink);
    }

    // Inserts `text` at `position` (0..length); anything else does nothing.
    void Insert(const char* text, int position)
    {
        const int length = GetLength();
        if (!text || position < 0 || position > length)
            return;
        const int textLength = int(std::strlen(text));
        const TNCDynamicVector tail(GetCString() + position);
        const TNCDynamicVector inserted(text); // `text` may point into this string
        SetSize(length + textLength + 1, false);
        std::memcpy(data + position, inserted.GetCString(), size_t(textLength));
        std::memcpy(data + position + textLength, tail.GetCString(), size_t(length - position) + 1);
    }

    // First index >= start holding `c`, scanning up to and including the NUL's index; -1 when absent.
    int Find(char c, int start = 0) const
    {
        const char* text = GetCString();
        const int length = GetLength();
        for (int i = std::max(start, 0); i <= length; ++i)
            if (text[i] == c)
                return i;
        return -1;
    }

    // First byte-wise occurrence of `pattern` at or after `start`; -1 when start >= length or absent.
    int Find(const char* pattern, int start = 0) const
    {
        const int length = GetLength();
        if (!pattern || start >= length)
            return -1;
        const size_t found = View().find(pattern, size_t(std::max(start, 0)));
        return found == std::string_view::npos ? -1 : int(found);
    }

    // Scans down from `start` to 0; a start outside 0..length starts at the length (the NUL).
    int ReverseFind(char c, int start = -1) const
    {
        const char* text = GetCString();
        const int length = GetLength();
        if (start < 0 || start > length)
            start = length;
        for (int i = start; i >= 0; --i)
            if (text[i] == c)
                return i;
        return -1;
    }

    // Non-overlapping occurrences, left to right; null or "" gives 0.
    int CountOccurrences(const char* pattern) const
    {
        if (!pattern || !*pattern)
            return 0;
        const std::string_view text = View();
        const size_t patternLength = std::strlen(pattern);
        int count = 0;
        for (size_t at = text.find(pattern); at != std::string_view::npos;
             at = text.find(pattern, at + patternLength))
            ++count;
        return count;
    }

    // Replaces every non-overlapping occurrence; the storage becomes exactly the new text
    // (size = capacity = new length + 1), or none when the text becomes empty. A null
    // replacement counts as "".
    int Replace(const char* pattern, const char* replacement)
    {
        const int count = CountOccurrences(pattern);
        if (count == 0)
            return 0;
        if (!replacement)
            replacement = "";
        const std::string_view text = View();
        const std::string_view from(pattern);
        const std::string_view to(replacement);
        const int64_t newLength = int64_t(text.size()) + int64_t(count) * (int64_t(to.size()) - int64_t(from.size()));
        if (newLength <= 0)
        {
            SetSize(0, true);
            return count;
        }
        char* fresh = new char[size_t(newLength) + 1];
        char* out = fresh;
        size_t done = 0;
        for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done))
        {
            out = std::copy(text.data() + done, text.data() + at, out);
            out = std::copy(to.begin(), to.end(), out);
            done = at + from.size();
        }
        out = std::copy(text.data() + done, text.data() + text.size(), out);
        *out = 0;
        delete[] data;
        data = fresh;
        size = capacity = int(newLength) + 1;
        return count;
    }

    // Characters `first` to `last` inclusive of `source`; last -1 (or beyond the text) runs to the end.
    void AssignSubString(const TNCDynamicVector& source, int first, int last, bool allowShrink = false)
    {
        const int length = source.GetLength();
        first = std::max(first, 0);
        if (first >= length)
        {
            SetSize(0, true);
            return;
        }
        if (last == -1 || last >= length)
            last = length - 1;
        const int count = last - first + 1;
        if (count <= 0)
        {
            SetSize(0, allowShrink);
            return;
        }
        SetText(source.GetCString() + first, count, allowShrink);
    }

    // Cuts the text to `length` characters (negative counts as 0); never lengthens.
    void Truncate(int length, bool allowShrink = false)
    {
        length = std::max(length, 0);
        if (length < GetLength())
        {
            data[length] = 0;
            SetSize(length + 1, allowShrink);
        }
    }

    void Clear(bool allowShrink = false) { SetSize(0, allowShrink); }

    // Room for `length` characters and the NUL, keeping text and length; an empty string
    // becomes "" of size 1.
    void Reserve(int length, bool allowShrink = false)
    {
        const int oldLength = GetLength();
        SetSize(std::max(length, oldLength) + 1, allowShrink);
        SetSize(oldLength + 1, false);
        data[oldLength] = 0;
    }

    // Printf-style formatting (C locale) into the storage the string already holds: callers
    // Reserve room for the longest result first. Longer results are truncated to the capacity;
    // with no storage the string stays "". Arguments must not point into this string.
    [[gnu::format(printf, 2, 3)]] void Format(const char* format, ...)
    {
        if (!data || capacity < 1 || !format)
        {
            SetSize(0, false);
            return;
        }
        va_list args;
        va_start(args, format);
        const int length = Detail::FormatBounded(data, capacity, format, args);
        va_end(args);
        SetSize(length + 1, false);
    }

    // C-locale decimal conversion whatever the process locale; trailing text is allowed.
    // False (out untouched) when there is no storage or nothing could be read.
    bool ToDouble(double& out) const
    {
        if (!data)
            return false;
        return Detail::ParseDouble(GetCString(), out);
    }

    bool operator==(const TNCDynamicVector& other) const { return std::strcmp(GetCString(), other.GetCString()) == 0; }
    bool operator==(const char* text) const { return std::strcmp(GetCString(), text ? text : "") == 0; }
    // strcmp order: the first differing byte decides, compared as unsigned.
    bool operator<(const TNCDynamicVector& other) const { return std::strcmp(GetCString(), other.GetCString()) < 0; }

private:
    std::string_view View() const { return std::string_view(GetCString(), size_t(GetLength())); }

    bool PointsIntoStorage(const char* bytes) const
    {
        return data && std::greater_equal<const char*>()(bytes, data) && std::less<const char*>()(bytes, data + capacity);
    }

    // The text becomes `count` bytes from `bytes` plus a NUL; `bytes` may point into this string.
    void SetText(const char* bytes, int count, bool allowShrink)
    {
        std::unique_ptr<char[]> copy;
        if (count > 0 && PointsIntoStorage(bytes))
        {
            copy.reset(new char[size_t(count)]);
            std::memcpy(copy.get(), bytes, size_t(count));
            bytes = copy.get();
        }
        SetSize(count + 1, allowShrink);
        if (count > 0)
            std::memcpy(data, bytes, size_t(count));
        data[count] = 0;
    }

    void AppendBytes(const char* bytes, int count, bool allowShrink)
    {
        const int length = GetLength();
        std::unique_ptr<char[]> copy;
        if (count > 0 && PointsIntoStorage(bytes))
        {
            copy.reset(new char[size_t(count)]);
            std::memcpy(copy.get(), bytes, size_t(count));
            bytes = copy.get();
        }
        SetSize(length + count + 1, allowShrink);
        if (count > 0)
            std::memcpy(data + length, bytes, size_t(count));
        data[length + count] = 0;
    }
};

// Copying growable vector: a reallocation keeps min(new capacity, old size) elements, moved
// with the Copier. For char it is the framework string.
template <class T, class Growth, class Copier>
class TDynamicVector : public TNCDynamicVector<T, Growth>
{
    using Base = TNCDynamicVector<T, Growth>;

public:
    using Base::Base;
    using Base::operator=;
    using Base::capacity;
    using Base::data;
    using Base::size;

    TDynamicVector() = default;
    explicit TDynamicVector(int count) : Base(count) {}

    // `count` elements copied from `source` when it is not null.
    TDynamicVector(int count, const T* source) : Base(count)
    {
        SetSize(count, true);
        if (source)
            Copier::Copy(data, source, count);
    }

    TDynamicVector(const TDynamicVector& other) : Base(std::is_same_v<T, char> ? 0 : other.size)
    {
        CopyFrom(other);
    }
    TDynamicVector(TDynamicVector&&) noexcept = default;

    TDynamicVector& operator=(const TDynamicVector& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    TDynamicVector& operator=(TDynamicVector&&) noexcept = default;

    void SetSize(int newSize, bool allowShrink = false) override
    {
        const int oldSize = size;
        size = newSize;
        const int target = this->GetTargetCapacity(newSize, capacity);
        if (this->NeedsNewStorage(target, allowShrink))
            this->template ReplaceStorage<Copier>(target, oldSize);
    }

private:
    void CopyFrom(const TDynamicVector& other)
    {
        if constexpr (std::is_same_v<T, char>)
            this->Assign(other, true);
        else
        {
            SetSize(other.size, true);
            Copier::Copy(data, other.data, other.size);
        }
    }
};

// The string is instantiated once, in DynamicVector.cpp.
extern template class TNCDynamicVectorBase<char, CExpGrowthStrategy>;
extern template class TNCDynamicVector<char, CExpGrowthStrategy>;
extern template class TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>;

} // namespace Velmo::Core
