#pragma once

#include "Velmo/Core/CharString.h"

#include <functional>
#include <string_view>

namespace Velmo::DataModel::Objects
{

// Called for every "{...}" token of a template, braces included. It appends
// the replacement to `out` and returns true, or returns false to keep the
// token unchanged.
using TemplateTokenHandler = std::function<bool(std::string_view token, Core::CCharString& out)>;

// Expands `textTemplate` (null counts as "") into `out`, which is replaced.
// "{{" stands for a single "{"; a "{" without a closing "}" is kept as text
// together with the rest of the template.
void ExpandTextTemplate(const char* textTemplate, const TemplateTokenHandler& handler, Core::CCharString& out);

} // namespace Velmo::DataModel::Objects
