#pragma once

// Test helpers: a write stream that records every write as a line of text, and (from the
// shared test support) a read view that presents another stream as partial.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/PartialView.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization::Testing {

// Records writes as "<Kind> <name>=<value>"; a nested object as "Object <name>{a;b}" with
// its lines sorted. Numbers are printed exactly (floats as hex floats).
class CRecordingStream : public IWriteDataStream
{
public:
    bool WriteObject(const char* name, const ISerialize& object) override
    {
        CRecordingStream child;
        const bool written = object.Serialize(child);
        Add("Object", name, "{" + child.Text() + "}");
        return written;
    }
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override
    {
        std::string hex;
        char digits[4];
        for (std::uint64_t i = 0; i < size; ++i)
        {
            std::snprintf(digits, sizeof(digits), "%02x", static_cast<const unsigned char*>(data)[i]);
            hex += digits;
        }
        Add("Bytes", name, hex);
        return true;
    }
    bool WriteString(const char* name, const char* text) override
    {
        Add("String", name, text != nullptr ? "\"" + std::string(text) + "\"" : "null");
        return true;
    }
    bool WriteDouble(const char* name, const double& value) override { return AddNumber("Float64", name, "%a", value); }
    bool WriteFloat(const char* name, const float& value) override
    {
        return AddNumber("Float32", name, "%a", static_cast<double>(value));
    }
    bool WriteInt64(const char* name, const std::int64_t& value) override
    {
        return AddNumber("Int64", name, "%" PRId64, value);
    }
    bool WriteInt(const char* name, const std::int32_t& value) override { return AddNumber("Int32", name, "%d", value); }
    bool WriteBool(const char* name, const bool& value) override { return AddNumber("Bool", name, "%d", int(value)); }
    const void* GetContext() const override { return nullptr; }

    // The recorded lines, sorted, joined with ';'.
    std::string Text() const
    {
        std::vector<std::string> lines = m_lines;
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : ";") + line;
        return text;
    }

private:
    void Add(const char* kind, const char* name, const std::string& value)
    {
        m_lines.push_back(std::string(kind) + " " + (name != nullptr ? name : "(null)") + "=" + value);
    }
    template <class T>
    bool AddNumber(const char* kind, const char* name, const char* format, T value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), format, value);
        Add(kind, name, text);
        return true;
    }

    std::vector<std::string> m_lines;
};

// Full description of a serializable object: what its Serialize writes.
inline std::string Describe(const ISerialize& object)
{
    CRecordingStream stream;
    object.Serialize(stream);
    return stream.Text();
}

// Presents a stream, and every nested object read through it, as partial.
using Velmo::Tests::CPartialView;

} // namespace Velmo::Serialization::Testing
