#pragma once

// Elements that show text or pictures: static or string-bound texts (TEXT), string editors
// drawn by the skin (TEXT_FIELD), pictures (IMAGE), nine-part picture frames (IMAGE_GROUP_BOX)
// and the font files a skin adds (LOAD_FONT), with the text drawer settings and the picture
// lookup they share. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/Graphics/TextFormat.h"

namespace Velmo::Graphics
{
class ISharedImageResource;
} // namespace Velmo::Graphics

namespace Velmo::AppEngine::SkinUI
{

// The text elements' attributes.
namespace TextRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
using UIAttributeTables::SKeyword;
inline constexpr SKeyword kTransforms[] = {{"lowercase", Graphics::CTextDrawer::kTransformLower},
                                           {"uppercase", Graphics::CTextDrawer::kTransformUpper}};
inline constexpr SKeyword kFits[] = {{"truncate", Graphics::CTextDrawer::kFitTruncate},
                                     {"ellipsis", Graphics::CTextDrawer::kFitEllipsis},
                                     {"abbreviate", Graphics::CTextDrawer::kFitAbbreviate}};
// Set only by one of their keywords (-1 keeps the drawer's).
inline constexpr SAttributeRule kTextTransform{
    .name = "text_transform", .read = ERead::kKeyword, .fallback = -1, .keywords = kTransforms};
inline constexpr SAttributeRule kFitText{
    .name = "fit_text", .read = ERead::kKeyword, .fallback = -1, .keywords = kFits};
inline constexpr SAttributeRule kMultiline{"multiline", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kWordBreak{"word_break", ERead::kOnWhenTrue};
// A text's alignment: the shared keywords, centred on any other text (a RULER and the curve
// scales read the same names as text, "center" centring their labels).
inline constexpr SAttributeRule kTextHAlign{.name = "text_h_align",
                                            .read = ERead::kKeyword,
                                            .fallback = Graphics::TextFormat::kAlignCenter,
                                            .keywords = UIAttributeTables::Rules::kHAlignKeywords};
inline constexpr SAttributeRule kTextVAlign{.name = "text_v_align",
                                            .read = ERead::kKeyword,
                                            .fallback = Graphics::TextFormat::kAlignCenter,
                                            .keywords = UIAttributeTables::Rules::kVAlignKeywords};
// A TEXT shows its "value" unless bound to a string (a "string_id" neither absent nor empty).
using UIAttributeTables::Rules::kStringId;
inline constexpr SAttributeRule kValue{"value", ERead::kText};
// LOAD_FONT: a missing font is no error when this is exactly "true".
inline constexpr SAttributeRule kFontFile{"file", ERead::kText};
inline constexpr SAttributeRule kIgnoreMissing{"ignore_missing", ERead::kEquals, 0, "true"};
} // namespace TextRules

// What a text drawer's attributes say of its text: case and fit (-1 kept), lines and alignment.
struct STextFormatSettings
{
    int transform = -1;
    int fit = -1;
    bool multiline = false;
    bool wordBreak = false;
    int hAlign = Graphics::TextFormat::kAlignCenter;
    int vAlign = Graphics::TextFormat::kAlignCenter;
};
extern const UIAttributeTables::TAttribute<STextFormatSettings> kTextFormatAttributes[6];

// Font, colours, background, case, fitting, lines, alignment and angle of a text drawer, and
// the text colour and background colour objects under the element's id.
bool ApplyTextDrawerAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                               const Containers::IConstNamedAttributes& attributes, const SElementStyle& inherited);
// Sizes the drawer to its text, a given "width" or "height" replacing the measured one.
bool ApplyTextDrawerSize(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                         const Containers::IConstNamedAttributes& attributes, bool& widthGiven, bool& heightGiven);

bool StartText(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartTextField(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImage(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageGroupBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartLoadFont(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers the start handlers above with the handler's parser.
void RegisterTextImageStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
