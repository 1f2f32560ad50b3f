#pragma once

// Elements that show a param as text: PARAM_TEXT (read only) and PARAM_TEXT_CONTROL (a text
// that is dragged like a knob). Both format the value from "content", "value_format",
// "value_suffix", "drop_trailing_zeros", "significant_digits" and "add_space_after_value".
// Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

#include <string>

namespace Velmo::DataModel::Objects
{
class CParamDataToText;
}

namespace Velmo::AppEngine::SkinUI
{

// A "value_format" text with every width and precision above 64 lowered to 64, so that a
// skin cannot ask for numbers of arbitrary length; texts with other characters are returned
// unchanged (they are rejected with a warning later).
std::string BoundValueFormat(const char* text);

// The format attributes on a param text formatter: "content" defaults to "{value}" (the
// formatter's own template shows the param's text), "value_format" is bounded.
bool ApplyParamTextFormatAttributes(CSkinUIElementsHandler& handler, DataModel::Objects::CParamDataToText& formatter,
                                    const Containers::IConstNamedAttributes& attributes);

bool StartParamText(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartParamTextControl(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers both with the handler's parser.
void RegisterParamTextStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
