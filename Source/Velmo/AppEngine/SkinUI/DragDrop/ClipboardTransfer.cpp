/*
 * Moves one file path or one text between UTF-8 strings and the clipboard. The getters take the
 * data block into a unique_ptr, check it, and return a fresh array copy, so nothing handed out
 * points into clipboard memory. The setters convert to UTF-16 first and build the whole block
 * before passing it on. No state is kept between calls.
 */
#include "Velmo/AppEngine/SkinUI/DragDrop/ClipboardTransfer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::AppEngine
{

namespace
{

constexpr char kFileFormat[] = "Velmo::Win32::CF_HDROP";
constexpr char kTextFormat[] = "Velmo::Win32::CF_UNICODETEXT";
// DROPFILES: offset of the list, a point, the non-client flag, the wide flag.
constexpr std::size_t kDropFilesSize = 20;

char* CopyText(std::string_view text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// UTF-16 units from `data` up to the first NUL or the end of `bytes`, converted to UTF-8.
char* Utf8FromUtf16(const unsigned char* data, std::size_t bytes)
{
    // The division drops an odd last byte: 7 bytes give 3 units. The memcpy avoids reading through
    // a pointer that may not be aligned for char16_t.
    std::u16string wide(bytes / sizeof(char16_t), u'\0');
    std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
    // c_str() always ends in a NUL, so the search for the first one stays inside the string even
    // when the data has none.
    wide.resize(std::u16string_view(wide.c_str()).size());
    System::CUtf16Converter converter;
    return converter.DetachUtf8(wide.c_str());
}

} // namespace

const char* GetFileFormatName()
{
    return kFileFormat;
}

const char* GetTextFormatName()
{
    return kTextFormat;
}

bool HasClipboardFile(System::IClipboard& clipboard)
{
    return clipboard.IsFormatAvailable(kFileFormat);
}

bool HasClipboardText(System::IClipboard& clipboard)
{
    return clipboard.IsFormatAvailable(kTextFormat);
}

bool GetClipboardFile(System::IClipboard& clipboard, char** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(kFileFormat));
    if (data == nullptr || data->GetData() == nullptr || data->GetSize() < std::int64_t(kDropFilesSize))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data->GetData());
    const auto size = static_cast<std::size_t>(data->GetSize());
    std::uint32_t header[5];
    std::memcpy(header, bytes, sizeof header);
    const std::size_t offset = header[0];
    // The offset comes from the data itself. Below 20 it would point into the header, above the
    // size past the block; equal to the size is allowed and gives an empty name.
    if (offset < kDropFilesSize || offset > size)
        return false;
    if (header[4] != 0)
        *out = Utf8FromUtf16(bytes + offset, size - offset);
    else
    {
        const auto* name = reinterpret_cast<const char*>(bytes + offset);
        *out = CopyText(std::string_view(name, strnlen(name, size - offset)));
    }
    return *out != nullptr;
}

bool GetClipboardText(System::IClipboard& clipboard, char** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(kTextFormat));
    if (data == nullptr)
        return false;
    if (data->GetSize() > 0 && data->GetData() != nullptr)
        *out = Utf8FromUtf16(static_cast<const unsigned char*>(data->GetData()), std::size_t(data->GetSize()));
    // Also true when the block was empty, so callers must test the text for null as well as the
    // result.
    return true;
}

bool SetClipboardFile(System::IClipboard& clipboard, const char* path)
{
    if (path == nullptr)
        return false;
    System::CUtf16Converter converter;
    const std::u16string_view wide(converter.ToUtf16(path));
    if (wide.size() > 0x10000000)
        return false;
    // The two extra units end the path and then the list: a 3-unit path takes 20 + 2 * (3 + 2) =
    // 30 bytes.
    std::string block(kDropFilesSize + 2 * (wide.size() + 2), '\0');
    const std::uint32_t header[5] = {kDropFilesSize, 0, 0, 0, 1};
    std::memcpy(block.data(), header, sizeof header);
    std::memcpy(block.data() + kDropFilesSize, wide.data(), wide.size() * sizeof(char16_t));
    return clipboard.SetData(block.data(), static_cast<int>(block.size()), kFileFormat);
}

bool SetClipboardText(System::IClipboard& clipboard, const char* text)
{
    if (text == nullptr)
        return false;
    System::CUtf16Converter converter;
    const std::u16string_view wide(converter.ToUtf16(text));
    if (wide.size() > 0x10000000)
        return false;
    // The added unit is the terminating NUL, and the length limit above keeps the byte count
    // within an int.
    return clipboard.SetData(wide.data(), static_cast<int>((wide.size() + 1) * sizeof(char16_t)), kTextFormat);
}

} // namespace Velmo::AppEngine
