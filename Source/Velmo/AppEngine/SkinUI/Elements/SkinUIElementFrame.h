#pragma once

// What every widget element's start handler shares: the element prologue (per-element
// "scaling", the parser variable "PIXEL_SCALE_FACTOR", the element's font, text colour and
// escapement), lengths scaled to pixels, and start handlers that are plain functions.
// Loading thread only.

#include <cstdint>
#include <string>

#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Graphics
{
class I2DGraphics;
}

namespace Velmo::AppEngine
{
class ISkinWidget;
}

namespace Velmo::AppEngine::SkinUI
{

// The element's own settings as the prologue found them.
struct SElementStyle
{
    // The handler's pixel scale factor times the element's "scaling": what PIXEL_SCALE_FACTOR
    // shows and what lengths outside the layout (drag ranges) are scaled by.
    double scale = 1.0;
    // The handler's pixel scale factor alone: widget sizes are scaled by it, since the
    // element's layout cell applies the element's "scaling" to the laid out size.
    double layoutScale = 1.0;
    // A copy of the enclosing font with the element's font attributes (null without a font).
    CSkinUIElementsHandler::SFontEntry font;
    std::uint32_t textColor = 0; // 0x00BBGGRR
    double escapement = 0.0;
};

// value x factor rounded half away from zero (saturated to the int range).
int ScaleLength(double value, double factor);
// A length attribute truncated to an integer: beyond 1e9 either way it is held there, NaN is 0.
int TruncatedLength(double value);
// A real in the C locale, general notation, 20 significant digits, trailing zeros removed.
std::string FormatScaleFactor(double value);

// Which element the prologue starts.
enum class EElementKind
{
    kWidget, // a widget inside the layout
    kSkin,   // the top level SKIN: the enclosing font scaled by the pixel scale factor, black text
    kLayout, // a layout cell or plain widget: its "scaling" becomes the handler's pixel scale factor
             // (from 1), and without an enclosing font it starts from the default font
};

// The prologue: reads "scaling" (a number or formula, default 1, at most 1000), sets
// "PIXEL_SCALE_FACTOR" for the element and its children, and derives the element's font
// (its height kept within the largest picture side), "text_color" and "font_escapement" from
// the enclosing ones. Pushes nothing.
SElementStyle BeginElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                           EElementKind kind);

// "width" and "height" (reals, -1 absent) times the scale replace the graphics' size where
// given; a size is never negative nor beyond the largest picture side. True.
bool ApplyGraphicsSize(Graphics::I2DGraphics& graphics, const Containers::IConstNamedAttributes& attributes,
                       double scale);

// The SKIN element's settings of its host: skin information ("name", "author", "comment",
// "language_version", "show_info", "show_warnings", "show_messages", "log_file_path"),
// "refresh_priority", the background ("background_color", "transparent"; a nested skin or a
// transparent one without colour gets an empty background) and "window.opacity" (a real or
// a percentage, clamped to 0..1).
void ApplySkinHostAttributes(ISkinWidget& host, const Containers::IConstNamedAttributes& attributes, bool rootSkin);

// The prologue's and the SKIN element's attributes.
namespace FrameRules
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
// Default to the enclosing element's (known at load time).
inline constexpr SAttributeRule kTextColor{"text_color", ERead::kColor};
inline constexpr SAttributeRule kFontEscapement{"font_escapement", ERead::kDouble};
inline constexpr SAttributeRule kLogFilePath{"log_file_path", ERead::kText};
inline constexpr SAttributeRule kAuthor{"author", ERead::kText};
inline constexpr SAttributeRule kLanguageVersion{"language_version", ERead::kText};
// "normal" 1, "high" 2, any other text 0; absent leaves the host's.
inline constexpr SAttributeRule kRefreshPriority{"refresh_priority", ERead::kText};
inline constexpr UIAttributeTables::SKeyword kRefreshPriorities[] = {{"normal", 1}, {"high", 2}};
// The skin window's opacity (UIAttributeTables::ReadOpacity).
inline constexpr SAttributeRule kWindowOpacity{"window.opacity", ERead::kText};
// Read only by a top-level SKIN without a background colour.
inline constexpr SAttributeRule kTransparent{"transparent", ERead::kEquals, 0, "true"};
} // namespace FrameRules

// The SKIN element's information for its host: absent texts are empty, an absent log file path
// or refresh priority leaves the host's (-1: not given).
struct SSkinHostInfo
{
    std::string name, author, comment, languageVersion;
    bool hasLogFilePath = false;
    std::string logFilePath;
    int refreshPriority = -1;
};
extern const UIAttributeTables::TAttribute<SSkinHostInfo> kSkinHostInfoAttributes[6];

using StartFunction = bool (*)(CSkinUIElementsHandler&, const Containers::IConstNamedAttributes&);
// Registers `function` as the start handler of `tag` with the handler's parser.
void RegisterStartHandler(CSkinUIElementsHandler& handler, const char* tag, StartFunction function);

} // namespace Velmo::AppEngine::SkinUI
