#pragma once

// The font attributes of UI elements ("font_face", "font_size" / "font_height" absolute,
// relative or in percent, "font_size_mode", weight, style, decoration and quality) applied to
// a font record of the handler's font stack.

#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Graphics/FontDescription.h"

namespace Velmo::AppEngine::SkinUI
{

// The font attributes.
namespace FontRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
using UIAttributeTables::SKeyword;
// A face name; absent or empty keeps the enclosing font's.
inline constexpr SAttributeRule kFontFace{"font_face", ERead::kText};
// "font_size", else "font_height", when it starts with a whole number (a sign makes it
// relative, a "%" a percentage).
inline constexpr SAttributeRule kFontSize{"font_size", ERead::kText};
inline constexpr SAttributeRule kFontHeight{"font_height", ERead::kText};
// The height mode; any other text keeps the one remembered with the font (WithFallback).
inline constexpr SKeyword kSizeModes[] = {{"character", Graphics::kFontHeightCharacter},
                                          {"cell", Graphics::kFontHeightCell}};
inline constexpr SAttributeRule kFontSizeMode{
    .name = "font_size_mode", .read = ERead::kKeyword, .keywords = kSizeModes};
// Each changes the enclosing font only when its text is one of its keywords (-1 otherwise).
inline constexpr SKeyword kWeights[] = {{"bold", 700}, {"normal", 400}};
inline constexpr SKeyword kDecorations[] = {{"underline", 1}, {"none", 0}};
inline constexpr SKeyword kStyles[] = {{"italic", 1}, {"normal", 0}};
inline constexpr SKeyword kQualities[] = {{"cleartype", 2}, {"anti_alias", 1}, {"no_anti_alias", 3}, {"default", 0}};
inline constexpr SAttributeRule kFontWeight{
    .name = "font_weight", .read = ERead::kKeyword, .fallback = -1, .keywords = kWeights};
inline constexpr SAttributeRule kTextDecoration{
    .name = "text_decoration", .read = ERead::kKeyword, .fallback = -1, .keywords = kDecorations};
inline constexpr SAttributeRule kFontStyle{
    .name = "font_style", .read = ERead::kKeyword, .fallback = -1, .keywords = kStyles};
inline constexpr SAttributeRule kFontQuality{
    .name = "font_quality", .read = ERead::kKeyword, .fallback = -1, .keywords = kQualities};
} // namespace FontRules

// The weight, decoration, style and quality the attributes give; -1 keeps the font's.
struct SFontStyleSettings
{
    int weight = -1;
    int underline = -1;
    int italic = -1;
    int quality = -1;
};
extern const UIAttributeTables::TAttribute<SFontStyleSettings> kFontStyleAttributes[4];

// Applies the element's font attributes to `description`; `sizeMode` is the mode remembered
// with the font and receives the mode chosen. A relative or percent size never gives a height
// below 1.
void ApplyFontAttributes(CSkinUIElementsHandler& handler, Graphics::IFontDescription& description, int& sizeMode,
                         const Containers::IConstNamedAttributes& attributes);

// The same on a font record whose font the caller owns (a copy of the enclosing entry's).
void ApplyFontAttributes(CSkinUIElementsHandler& handler, CSkinUIElementsHandler::SFontEntry& record,
                         const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
