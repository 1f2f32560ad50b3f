#pragma once

// Attributes that several plug-in skin actions read, each declared once.

#include "Velmo/AppEngine/AttributeReaders.h"

namespace Velmo::Audio::PluginHost::PluginActionRules
{

using AppEngine::ModelAttributes::ERead;
using AppEngine::ModelAttributes::SAttributeRule;

// The slot's plug-in property, and the row of the parameter mapping table a slot uses.
inline constexpr SAttributeRule kPluginPropertyId{"plugin_property_id", ERead::kText};
inline constexpr SAttributeRule kPluginParamMappingIndex{"plugin_param_mapping_index", ERead::kText};
// The param holding a plug-in parameter's index.
inline constexpr SAttributeRule kParamIndexParamId{"param_index_param_id", ERead::kText};
// Run on the calling thread (only when "true" or "1").
inline constexpr SAttributeRule kSync{"sync", ERead::kOnWhenTrue};

} // namespace Velmo::Audio::PluginHost::PluginActionRules
