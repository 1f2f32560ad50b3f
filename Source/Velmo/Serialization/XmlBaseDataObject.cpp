/*
 * Stores and finds named values as text in one tinyxml2 element, in the layout the mode selects.
 * Value writes format their text and go through WriteText, which checks the name, removes the old
 * value and puts in the new one. Scalar reads fetch the text with FindValueText and hand it to a
 * parser that sets the target on success alone. A nested object gets a temporary stream over its
 * child element with the same mode, context and partial flag. Numbers are formatted and parsed
 * independently of the process locale, so a decimal comma setting cannot change a document.
 */
#include "Velmo/Serialization/XmlBaseDataObject.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include <tinyxml2.h>

#include "Velmo/CoreUtilities/Base64.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

using tinyxml2::XMLElement;

namespace Velmo::Serialization {

namespace {

// Element names of the typed layout. Lookup compares the name attribute and ignores these, so a
// value written as one kind can be read through another kind's method.
constexpr const char* KindInteger = "INTEGER";
constexpr const char* KindInteger64 = "INTEGER64";
constexpr const char* KindFloat = "FLOAT";
constexpr const char* KindDouble = "DOUBLE";
constexpr const char* KindBool = "BOOL";
constexpr const char* KindString = "STRING";
constexpr const char* KindData = "DATA";
constexpr const char* KindObject = "OBJECT";
constexpr const char* NameAttribute = "name";

// Significant digits. 17 are enough to restore a double exactly and 9 a float, so both counts
// leave a margin.
constexpr int DoublePrecision = 20;
constexpr int FloatPrecision = 11;

bool IsNameStart(unsigned char c)
{
    // The parameter has to be unsigned: as a signed char, the bytes of multi-byte UTF-8 sequences
    // would be negative and fail the first test.
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// White space of the "C" locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p)
{
    while (IsSpace(*p))
        ++p;
    return p;
}

// Elements between the document and `element`, `element` included.
int ElementDepth(const XMLElement* element)
{
    int depth = 0;
    // The walk stops at the document, for which ToElement gives null, so the root element has
    // depth 1 and its child depth 2.
    for (const tinyxml2::XMLNode* node = element; node != nullptr && node->ToElement() != nullptr;
         node = node->Parent())
        ++depth;
    return depth;
}

// Numbers are read as a formatted stream extraction in the "C" locale reads them: leading
// white space skipped, the longest number at the start taken, whatever follows ignored ("5.0"
// read as an integer is 5, "1.5abc" as a double is 1.5). Text that starts with no number
// and numbers out of the type's range are refused.
template <class T>
bool ParseInteger(const char* text, T* value)
{
    const char* p = SkipSpace(text);
    // from_chars takes a '-' but not a '+'.
    if (*p == '+' && p[1] != '-')
        ++p;
    T parsed = 0;
    // In "+-5" the plus was kept, so the conversion fails here instead of giving -5. In "300abc"
    // it stops at the letter and gives 300.
    const auto result = std::from_chars(p, p + std::strlen(p), parsed);
    // Covers both a text without digits and a number too large for T; the target keeps its old
    // value.
    if (result.ec != std::errc())
        return false;
    *value = parsed;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of `p`: sign, digits with at most one '.' (at
// least one digit), then an exponent only when digits follow its 'e'. No hexadecimal form.
// 0 when there is no number.
std::size_t RealPrefix(const char* p)
{
    std::size_t n = (*p == '+' || *p == '-') ? 1 : 0;
    std::size_t digits = 0;
    for (; IsDigit(p[n]); ++n)
        ++digits;
    if (p[n] == '.')
        for (++n; IsDigit(p[n]); ++n)
            ++digits;
    // A lone sign or point, as in "-.", is not a number.
    if (digits == 0)
        return 0;
    if (p[n] == 'e' || p[n] == 'E')
    {
        // The exponent is scanned with a separate index, so n moves only once a digit is found:
        // "2e-3x" gives length 4, while "1.5em" stays at 3.
        std::size_t e = n + 1;
        if (p[e] == '+' || p[e] == '-')
            ++e;
        if (IsDigit(p[e]))
        {
            while (IsDigit(p[e]))
                ++e;
            n = e;
        }
    }
    return n;
}

template <class T>
bool ParseReal(const char* text, T* value)
{
    const char* p = SkipSpace(text);
    const std::size_t length = RealPrefix(p);
    // The conversion functions set errno on a range error but do not reset it, so an older ERANGE
    // would make a genuine infinity check unreliable.
    errno = 0;
    T parsed;
    if (length == 0)
    {
        // The texts this stream writes for infinities and NaN read back as such.
        char* end = nullptr;
        if constexpr (std::is_same_v<T, float>)
            parsed = strtof_l(p, &end, CoreUtilities::GetCLocale());
        else
            parsed = strtod_l(p, &end, CoreUtilities::GetCLocale());
        // Without leading digits, only the infinity and NaN spellings get past this test; "abc"
        // leaves end at p and is refused.
        if (end == p || std::isfinite(parsed))
            return false;
        *value = parsed;
        return true;
    }
    // Converting just the prefix keeps the C function from seeing a hexadecimal form: "0x10" is
    // cut to "0" and gives 0.
    const std::string number(p, length);
    if constexpr (std::is_same_v<T, float>)
        parsed = strtof_l(number.c_str(), nullptr, CoreUtilities::GetCLocale());
    else
        parsed = strtod_l(number.c_str(), nullptr, CoreUtilities::GetCLocale());
    // Underflow gives a usable zero or denormal; only overflow is refused.
    if (errno == ERANGE && std::isinf(parsed))
        return false;
    *value = parsed;
    return true;
}

// "0" and "1" as numbers (so "1.0" is true), or the words "true" and "false".
bool ParseBool(const char* text, bool* value)
{
    long number = 0;
    // Text after the number is ignored here as well, so "1abc" is true. A number such as 2 is
    // refused without trying the words.
    if (ParseInteger(text, &number))
    {
        if (number != 0 && number != 1)
            return false;
        *value = number == 1;
        return true;
    }
    const char* p = SkipSpace(text);
    std::size_t length = 0;
    while (p[length] != 0 && !IsSpace(p[length]))
        ++length;
    // Unlike a number, a word must stand alone: " true " is accepted, "true x" is not.
    if (*SkipSpace(p + length) != 0)
        return false;
    // The length test comes first so that a mere beginning such as "tr" does not match; case must
    // match too.
    const auto is = [&](const char* word) { return length == std::strlen(word) && std::strncmp(p, word, length) == 0; };
    if (is("true"))
        *value = true;
    else if (is("false"))
        *value = false;
    else
        return false;
    return true;
}

void LogNotANumber(const char* name, const char* text, const char* kind)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "XML value \"%s\" = \"%.40s\" is not %s; not read", name, text, kind);
}

void LogRefusedName(const char* name)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "XML value name \"%s\" is not a valid XML name; not written", name);
}

} // namespace

// Only the pointers are stored, so the element and the context must outlive their use through this
// stream.
CXmlBaseDataObject::CXmlBaseDataObject(XMLElement* element, int mode,
                                       const Containers::IConstNamedAttributes* context, bool partial)
    : m_element(element), m_mode(mode), m_context(context), m_partial(partial)
{
}

CXmlBaseDataObject::~CXmlBaseDataObject() = default;

bool CXmlBaseDataObject::IsXmlName(const char* name)
{
    // An empty name fails here too, since its first byte is the terminator.
    if (name == nullptr || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* p = name + 1; *p != 0; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-')
            return false;
    }
    return true;
}

// The parser fails once its level counter reaches the limit. With the document as level 1 and a
// limit of 100, an element at depth 98 is level 99 and passes.
int CXmlBaseDataObject::GetMaxElementDepth()
{
    // The parser counts the document as one level.
    return TINYXML2_MAX_ELEMENT_DEPTH - 2;
}

// Gives the first match in document order. In the attribute layout this is how nested objects are
// found, as their elements carry the name itself.
XMLElement* CXmlBaseDataObject::FindChild(const char* name) const
{
    if (m_element == nullptr || name == nullptr)
        return nullptr;
    for (XMLElement* child = m_element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (m_mode == ModeTypedElements)
        {
            const char* childName = child->Attribute(NameAttribute);
            if (childName != nullptr && std::strcmp(childName, name) == 0)
                return child;
        }
        else if (std::strcmp(child->Name(), name) == 0)
        {
            return child;
        }
    }
    return nullptr;
}

const char* CXmlBaseDataObject::FindValueText(const char* name) const
{
    if (m_element == nullptr || name == nullptr)
        return nullptr;
    // Child elements are not consulted in this layout, so a nested object of the same name yields
    // no value text.
    if (m_mode == ModeAttributes)
        return m_element->Attribute(name);
    const XMLElement* child = FindChild(name);
    // An element without text gives null just as a missing child does, which is why string and
    // binary reads ask HasValue first.
    return child != nullptr ? child->GetText() : nullptr;
}

bool CXmlBaseDataObject::IsWritable() const
{
    // New nodes are created through the document, so writing needs it as well as the element.
    return m_element != nullptr && m_element->GetDocument() != nullptr;
}

bool CXmlBaseDataObject::HasValue(const char* name) const
{
    if (m_element == nullptr || name == nullptr)
        return false;
    if (m_mode == ModeAttributes && m_element->FindAttribute(name) != nullptr)
        return true;
    return FindChild(name) != nullptr;
}

bool CXmlBaseDataObject::Remove(const char* name)
{
    if (m_element == nullptr || name == nullptr)
        return false;
    // In the attribute layout one name may belong to an attribute and to a nested object's
    // element, so both are removed. A name that is absent still counts as success.
    if (m_mode == ModeAttributes)
        m_element->DeleteAttribute(name);
    if (XMLElement* child = FindChild(name))
        m_element->DeleteChild(child);
    return true;
}

void CXmlBaseDataObject::Clear()
{
    if (m_element == nullptr)
        return;
    if (m_mode == ModeAttributes)
    {
        // The first attribute is fetched anew on each pass because deleting it invalidates the
        // pointer.
        while (const tinyxml2::XMLAttribute* attribute = m_element->FirstAttribute())
            m_element->DeleteAttribute(attribute->Name());
    }
    m_element->DeleteChildren();
}

bool CXmlBaseDataObject::IsPartial() const
{
    return m_partial;
}

const void* CXmlBaseDataObject::GetContext() const
{
    return m_context;
}

bool CXmlBaseDataObject::ReadObject(const char* name, IDeSerialize& object) const
{
    XMLElement* child = FindChild(name);
    if (child == nullptr)
        return false;
    CXmlBaseDataObject stream(child, m_mode, m_context, m_partial);
    // A false result can therefore also mean that the child exists but the object failed to read
    // it.
    return object.DeSerialize(stream);
}

// On success the caller owns the array and must free it with delete[]; on failure both outputs
// stay unchanged.
bool CXmlBaseDataObject::DecodeBinary(const char* name, unsigned char** data, std::uint64_t* size) const
{
    if (!HasValue(name))
        return false;
    // A value without text is an empty block: that is how an empty block stored as an
    // element reads back.
    const char* text = FindValueText(name);
    std::uint64_t length = 0;
    unsigned char* bytes = CoreUtilities::Base64Decode(text != nullptr ? text : "", length);
    if (bytes == nullptr)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "XML value \"%s\" is not valid Base64; not read", name);
        return false;
    }
    *data = bytes;
    *size = length;
    return true;
}

bool CXmlBaseDataObject::ReadBinary(const char* name, void** data, std::uint64_t* size) const
{
    unsigned char* bytes = nullptr;
    std::uint64_t length = 0;
    if (!DecodeBinary(name, &bytes, &length))
        return false;
    *data = bytes;
    *size = length;
    return true;
}

bool CXmlBaseDataObject::ReadBinary(const char* name, void** data, std::int32_t* size) const
{
    unsigned char* bytes = nullptr;
    std::uint64_t length = 0;
    if (!DecodeBinary(name, &bytes, &length))
        return false;
    // A length above 2147483647 does not fit the caller's size, so the array is freed here, as the
    // caller never receives it.
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    {
        delete[] bytes;
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "XML value \"%s\" is too large for a 32-bit size; not read", name);
        return false;
    }
    *data = bytes;
    *size = static_cast<std::int32_t>(length);
    return true;
}

// Allows two calls: a null buffer asks for the size, then a second call copies. With a buffer,
// *size must hold its capacity on entry.
bool CXmlBaseDataObject::CopyBinary(const char* name, void* buffer, std::uint64_t* size) const
{
    unsigned char* bytes = nullptr;
    std::uint64_t length = 0;
    if (!DecodeBinary(name, &bytes, &length))
        return false;
    // Frees the decoded array on the returns that follow.
    const std::unique_ptr<unsigned char[]> owned(bytes);
    if (buffer == nullptr)
    {
        *size = length;
        return true;
    }
    // With 10 bytes stored and a capacity of 4, *size becomes 10, the buffer stays untouched and
    // the call fails, so the caller can retry with enough room.
    if (*size < length)
    {
        *size = length;
        return false;
    }
    if (length != 0)
        std::memcpy(buffer, bytes, length);
    *size = length;
    return true;
}

bool CXmlBaseDataObject::ReadString(const char* name, char** text) const
{
    // Separates a missing value, which fails, from one without text, which reads as an empty
    // string.
    if (!HasValue(name))
        return false;
    const char* value = FindValueText(name);
    if (value == nullptr)
        value = "";
    const std::size_t length = std::strlen(value);
    // The copy includes the terminator and passes to the caller, who must release it with
    // delete[].
    char* copy = new char[length + 1];
    std::memcpy(copy, value, length + 1);
    *text = copy;
    return true;
}

bool CXmlBaseDataObject::ReadDouble(const char* name, double* value) const
{
    const char* text = FindValueText(name);
    // A missing value or an element without text fails without a log line; text that does not
    // parse is logged below. The other scalar reads do the same.
    if (text == nullptr)
        return false;
    if (ParseReal(text, value))
        return true;
    LogNotANumber(name, text, "a double");
    return false;
}

bool CXmlBaseDataObject::ReadFloat(const char* name, float* value) const
{
    const char* text = FindValueText(name);
    if (text == nullptr)
        return false;
    // The target type selects the float conversion, so "1e39" is refused here although ReadDouble
    // accepts it.
    if (ParseReal(text, value))
        return true;
    LogNotANumber(name, text, "a float");
    return false;
}

bool CXmlBaseDataObject::ReadInt64(const char* name, std::int64_t* value) const
{
    const char* text = FindValueText(name);
    if (text == nullptr)
        return false;
    if (ParseInteger(text, value))
        return true;
    LogNotANumber(name, text, "a 64-bit integer");
    return false;
}

bool CXmlBaseDataObject::ReadInt(const char* name, std::int32_t* value) const
{
    const char* text = FindValueText(name);
    if (text == nullptr)
        return false;
    // The target type sets the range: "2147483648" is refused here but accepted by ReadInt64.
    if (ParseInteger(text, value))
        return true;
    LogNotANumber(name, text, "a 32-bit integer");
    return false;
}

bool CXmlBaseDataObject::ReadBool(const char* name, bool* value) const
{
    const char* text = FindValueText(name);
    if (text == nullptr)
        return false;
    if (ParseBool(text, value))
        return true;
    LogNotANumber(name, text, "a bool");
    return false;
}

bool CXmlBaseDataObject::WriteText(const char* name, const char* text, const char* kind)
{
    if (!IsWritable() || name == nullptr)
        return false;
    // In the typed layout the name is an attribute value, which tinyxml2 escapes when printing, so
    // it needs no check.
    if ((m_mode == ModeAttributes || m_mode == ModeNamedElements) && !IsXmlName(name))
    {
        LogRefusedName(name);
        return false;
    }
    // Comes after the checks so that a refused name leaves the old value in place. A nested object
    // of this name is removed too, and in the element layouts a rewritten value moves to the end
    // of its siblings.
    Remove(name);
    if (text == nullptr)
        text = "";
    tinyxml2::XMLDocument* document = m_element->GetDocument();
    switch (m_mode)
    {
    case ModeAttributes:
        m_element->SetAttribute(name, text);
        break;
    case ModeNamedElements:
    case ModeTypedElements: {
        XMLElement* child = document->NewElement(m_mode == ModeTypedElements ? kind : name);
        if (m_mode == ModeTypedElements)
            child->SetAttribute(NameAttribute, name);
        child->InsertEndChild(document->NewText(text));
        m_element->InsertEndChild(child);
        break;
    }
    default:
        break;
    }
    return true;
}

bool CXmlBaseDataObject::WriteObject(const char* name, const ISerialize& object)
{
    if (!IsWritable() || name == nullptr)
        return false;
    if (m_mode != ModeTypedElements && !IsXmlName(name))
    {
        LogRefusedName(name);
        return false;
    }
    // In the element layouts the object's values sit one level below it.
    const int valueLevels = m_mode == ModeAttributes ? 0 : 1;
    // The child adds one level. With the current element at depth 97 and a maximum of 98, the
    // attribute layout reaches 98 and passes, while the element layouts reach 99 and are refused.
    if (ElementDepth(m_element) + 1 + valueLevels > GetMaxElementDepth())
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "XML object \"%s\" nested deeper than %d elements; not written", name, GetMaxElementDepth());
        return false;
    }
    Remove(name);
    tinyxml2::XMLDocument* document = m_element->GetDocument();
    XMLElement* child = document->NewElement(m_mode == ModeTypedElements ? KindObject : name);
    if (m_mode == ModeTypedElements)
        child->SetAttribute(NameAttribute, name);
    // The child joins the tree before the object fills it, because a nested WriteObject measures
    // its depth through the parents. It stays there even when the object's Serialize fails.
    m_element->InsertEndChild(child);
    CXmlBaseDataObject stream(child, m_mode, m_context, m_partial);
    return object.Serialize(stream);
}

bool CXmlBaseDataObject::WriteBinary(const char* name, const void* data, std::uint64_t size)
{
    // A null pointer is accepted only for an empty block.
    if (data == nullptr && size != 0)
        return false;
    const std::unique_ptr<char[]> text(CoreUtilities::Base64Encode(data, size));
    // tinyxml2 copies the text into the document, so the encoded buffer can be freed on return.
    return text != nullptr && WriteText(name, text.get(), KindData);
}

bool CXmlBaseDataObject::WriteString(const char* name, const char* text)
{
    return WriteText(name, text, KindString);
}

bool CXmlBaseDataObject::WriteDouble(const char* name, const double& value)
{
    char text[64];
    // One byte is held back for the terminator, which to_chars does not write. The value 0.1
    // prints as 0.10000000000000000555 and reads back as the same double.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, DoublePrecision);
    if (result.ec != std::errc())
        return false;
    *result.ptr = 0;
    return WriteText(name, text, KindDouble);
}

bool CXmlBaseDataObject::WriteFloat(const char* name, const float& value)
{
    char text[64];
    // The float overload is used, so 0.1f prints as 0.10000000149.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, FloatPrecision);
    if (result.ec != std::errc())
        return false;
    *result.ptr = 0;
    return WriteText(name, text, KindFloat);
}

bool CXmlBaseDataObject::WriteInt64(const char* name, const std::int64_t& value)
{
    char text[32];
    // The longest result, "-9223372036854775808", has 20 characters and fits, so no error check is
    // needed.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = 0;
    return WriteText(name, text, KindInteger64);
}

bool CXmlBaseDataObject::WriteInt(const char* name, const std::int32_t& value)
{
    char text[16];
    // The longest result, "-2147483648", has 11 characters and 15 are offered.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = 0;
    return WriteText(name, text, KindInteger);
}

bool CXmlBaseDataObject::WriteBool(const char* name, const bool& value)
{
    // ParseBool reads these digits back through its number branch.
    return WriteText(name, value ? "1" : "0", KindBool);
}

} // namespace Velmo::Serialization
