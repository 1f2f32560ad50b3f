#pragma once

#include <cstdint>

#include "Velmo/Serialization/ReadWriteDataStream.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Velmo::Containers {
class IConstNamedAttributes;
}

namespace Velmo::Serialization {

// Named-value stream over one XML element (the current element), which it does not own.
// Scalars, texts and Base64 byte blocks are laid out as attributes, as child elements
// named after the value, or as child elements named after the value's kind with a "name"
// attribute, depending on the mode fixed at construction; nested objects are child
// elements. Names match exactly, case included.
// No lock: one thread at a time. Child streams handed to nested objects live only during
// the nested Serialize or DeSerialize call.
class CXmlBaseDataObject : public virtual IReadWriteDataStream
{
public:
    // Layouts of values (any other mode writes no value, only objects, and looks values up
    // as ModeNamedElements does).
    static constexpr int ModeAttributes = 0;
    static constexpr int ModeNamedElements = 1;
    static constexpr int ModeTypedElements = 2;

    // `element` may be null (every operation then fails); `context` is not owned.
    CXmlBaseDataObject(tinyxml2::XMLElement* element, int mode,
                       const Containers::IConstNamedAttributes* context = nullptr, bool partial = false);
    CXmlBaseDataObject(const CXmlBaseDataObject&) = delete;
    CXmlBaseDataObject& operator=(const CXmlBaseDataObject&) = delete;
    ~CXmlBaseDataObject() override;

    // Mode 0: an attribute or a child element of that name; other modes: a matching child.
    virtual bool HasValue(const char* name) const;
    // Deletes the attribute (mode 0) and the first matching child element with its subtree.
    virtual bool Remove(const char* name);
    // Deletes every child node and, in mode 0, every attribute.
    virtual void Clear();

    // Context attributes handed to the nested objects; not owned. GetContext returns this
    // same pointer.
    void SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }
    const Containers::IConstNamedAttributes* GetContextAttributes() const { return m_context; }
    int GetMode() const { return m_mode; }

    // IReadDataStream. A scalar read takes the decimal number at the start of the value text
    // (leading white space skipped, the rest ignored: "5.0" read as an int is 5, "1.5abc" as a
    // double 1.5), in the "C" locale; it fails, leaving its target unchanged, when the text
    // starts with no number or the number is out of the type's range. Float and double also
    // read back the "nan" and "inf" texts that writing them gives. A bool reads the numbers 0
    // and 1, "true" or "false". Byte blocks fail on a text that is not well-formed Base64.
    bool IsPartial() const override;
    bool ReadObject(const char* name, IDeSerialize& object) const override;
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override;
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override;
    bool ReadString(const char* name, char** text) const override;
    bool ReadDouble(const char* name, double* value) const override;
    bool ReadFloat(const char* name, float* value) const override;
    bool ReadInt64(const char* name, std::int64_t* value) const override;
    bool ReadInt(const char* name, std::int32_t* value) const override;
    bool ReadBool(const char* name, bool* value) const override;
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override;
    // The IConstNamedAttributes pointer given at construction or to SetContext.
    const void* GetContext() const override;

    // IWriteDataStream. Doubles print with 20 significant digits, floats with 11, in the
    // "C" locale; bools as "1" or "0". Where the name becomes markup (an attribute or
    // element name) it must be a valid XML name, otherwise the write fails. An object
    // nested deeper than a document can be read back with is refused.
    bool WriteObject(const char* name, const ISerialize& object) override;
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override;
    // A null text is written as an empty one.
    bool WriteString(const char* name, const char* text) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteInt64(const char* name, const std::int64_t& value) override;
    bool WriteInt(const char* name, const std::int32_t& value) override;
    bool WriteBool(const char* name, const bool& value) override;

    // Deepest nesting of elements below the document that a stored document may have and
    // still be read back (the parser refuses anything deeper).
    static int GetMaxElementDepth();

protected:
    tinyxml2::XMLElement* GetElement() const { return m_element; }
    void SetElement(tinyxml2::XMLElement* element) { m_element = element; }
    // The name rule of the parser that reads documents back: a letter, '_', ':' or a byte
    // of a multi-byte UTF-8 sequence first, then also digits, '.' and '-'.
    static bool IsXmlName(const char* name);

private:
    // The child element that holds the value `name` in the current mode, or null.
    tinyxml2::XMLElement* FindChild(const char* name) const;
    // The value text of `name` (attribute or first text child), or null when it has none.
    const char* FindValueText(const char* name) const;
    // True when writes may go to the current element.
    bool IsWritable() const;
    // Stores a value text; `kind` names the element in mode 2.
    bool WriteText(const char* name, const char* text, const char* kind);
    // Decodes the Base64 value text of `name` into a new array; false when absent or
    // malformed.
    bool DecodeBinary(const char* name, unsigned char** data, std::uint64_t* size) const;

    tinyxml2::XMLElement* m_element;
    int m_mode;
    const Containers::IConstNamedAttributes* m_context;
    bool m_partial;
};

} // namespace Velmo::Serialization
