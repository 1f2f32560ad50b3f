/*
 * Converts between the texts of plug-ins and the host's UTF-8; a null text or a failed UTF-16
 * conversion gives an empty string in either direction.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"

#include "Velmo/Audio/PluginHost/VST2/VSTText.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::Audio::VST3Host
{

std::string TextFromUtf16(const Steinberg::TChar* text, std::size_t size)
{
    if (!text)
        return std::string();
    std::u16string bounded;
    // The size is tested before the unit is read, so a full buffer without a 0 gives all its units
    // and no read past its end.
    for (std::size_t i = 0; i < size && text[i]; ++i)
        bounded.push_back(text[i]);
    System::CUtf16Converter converter;
    const char* utf8 = converter.ToUtf8(bounded.c_str());
    return utf8 ? utf8 : "";
}

std::u16string TextToUtf16(const char* text)
{
    System::CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(text ? text : "");
    return wide ? wide : u"";
}

std::string TextFromBuffer8(const char* buffer, std::size_t size) { return VSTHost::PluginText(buffer, size); }

} // namespace Velmo::Audio::VST3Host
