/*
 * Builds the escaped text byte by byte in a std::string and hands back an array-new copy of it.
 * Because hexadecimal references are kept whole, escaped control characters pass a second run
 * unchanged, while a named entity such as "&lt;" has its ampersand escaped again.
 */
#include "Velmo/CoreUtilities/XmlEscape.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Velmo::CoreUtilities
{

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the hexadecimal character reference starting at `p` ("&#x41;"),
// or 0 when `p` does not start a complete one.
size_t CharacterReferenceLength(const char* p)
{
    if (p[1] != '#' || p[2] != 'x')
        return 0;
    size_t i = 3;
    while (IsHexDigit(p[i]))
        ++i;
    // At least one digit is required: "&#x41;" stops with i at 5 and gives 6, "&#x;" gives 0.
    return i > 3 && p[i] == ';' ? i + 1 : 0;
}

} // namespace

char* EscapeXml(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;

    std::string out;
    out.reserve(std::strlen(text) + 16);
    for (const char* p = text; *p; ++p)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test below.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20)
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "&#x%02X;", c);
            out += buffer;
            continue;
        }
        switch (c)
        {
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&':
            if (const size_t n = CharacterReferenceLength(p))
            {
                out.append(p, n);
                // The loop's own ++p steps over the last character of the reference.
                p += n - 1;
            }
            else
            {
                out += "&amp;";
            }
            break;
        default: out += static_cast<char>(c); break;
        }
    }

    char* result = new char[out.size() + 1];
    std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

} // namespace Velmo::CoreUtilities
