#pragma once

namespace Velmo::System
{

// Converts between UTF-8 and UTF-16 into buffers the converter keeps and
// reuses. A returned text stays valid until the next conversion in the same
// direction or the converter's destruction; Detach forms hand the buffer to
// the caller (array delete). Invalid input sequences become U+FFFD; only a
// null input gives null. One converter belongs to one thread. Not copyable.
class CUtf16Converter
{
public:
    CUtf16Converter() = default;
    ~CUtf16Converter();
    CUtf16Converter(const CUtf16Converter&) = delete;
    CUtf16Converter& operator=(const CUtf16Converter&) = delete;

    // The UTF-16 form of a UTF-8 text, owned by the converter, writable in place.
    char16_t* ToUtf16(const char* text);
    // The UTF-8 form of a UTF-16 text, owned by the converter.
    char* ToUtf8(const char16_t* text);

private:
    int wideCapacity = 0;
    int utf8Capacity = 0;
    char16_t* wideBuffer = nullptr;
    char* utf8Buffer = nullptr;
};

} // namespace Velmo::System
