#pragma once

// Attribute words that pick drawing codes: compositing operators ("blend_mode"), curve graph
// styles ("graph_style") and 3-D draw styles ("draw_style"). Words compare exactly; anything
// else gives the default.

#include "Velmo/AppEngine/AttributeReaders.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::AppEngine::SkinUI
{

namespace GraphicsRules
{
using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;
using ModelAttributes::SKeyword;
inline constexpr SKeyword kGraphStyles[] = {{"bargraph", 1}, {"filled", 2}};
inline constexpr SKeyword kDrawStyles[] = {{"points", 0}, {"wireframe", 1}};
inline constexpr SAttributeRule kGraphStyle{
    .name = "graph_style", .read = ERead::kKeyword, .fallback = 0, .keywords = kGraphStyles};
// Also under an axis' prefix ("x_draw_style").
inline constexpr SAttributeRule kDrawStyle{
    .name = "draw_style", .read = ERead::kKeyword, .fallback = 2, .keywords = kDrawStyles};
} // namespace GraphicsRules

// The cairo operator code of a "blend_mode" word; 2 (over) for any other text or none.
int ParseCompositingOperator(const char* text);

} // namespace Velmo::AppEngine::SkinUI
