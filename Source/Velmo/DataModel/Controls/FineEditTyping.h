#pragma once

// The editing of text typed into a fine-edit window, which is kept as UTF-8 (a typed UTF-16
// unit at a time; lone surrogates are dropped).

#include <string>

namespace Velmo::DataModel::GUIWidgets
{

inline void AppendTypedUtf8(std::string& text, char16_t c)
{
    if (c < 0x80)
        text += char(c);
    else if (c < 0x800)
    {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    }
    else if (c < 0xD800 || c > 0xDFFF)
    {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

// Removes the last character (all its UTF-8 bytes).
inline void EraseLastUtf8(std::string& text)
{
    while (!text.empty())
    {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80)
            break;
    }
}

} // namespace Velmo::DataModel::GUIWidgets
