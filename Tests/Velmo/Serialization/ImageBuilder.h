#pragma once

// Test helper: builds binary images of data objects byte by byte.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace Velmo::Serialization::Testing {

class CImageBuilder
{
public:
    CImageBuilder& Header(std::uint64_t count)
    {
        Raw({'V', 'e', 'M', 'm'});
        return U64(count);
    }
    CImageBuilder& Name(const std::string& name)
    {
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back(0);
        return *this;
    }
    // A value of any type but Object: type byte, length, bytes.
    CImageBuilder& Value(unsigned char type, const std::vector<unsigned char>& bytes)
    {
        m_bytes.push_back(type);
        U64(bytes.size());
        return Raw(bytes);
    }
    CImageBuilder& U64(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    CImageBuilder& Raw(const std::vector<unsigned char>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Remembers the current size as a place where the image may end.
    CImageBuilder& Mark()
    {
        m_marks.push_back(m_bytes.size());
        return *this;
    }

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    const std::vector<std::size_t>& Marks() const { return m_marks; }

private:
    std::vector<unsigned char> m_bytes;
    std::vector<std::size_t> m_marks;
};

} // namespace Velmo::Serialization::Testing
