#pragma once

// The custom data blocks a host can ask the parameters object for (GetCustomData).

#include "Platform/AAX/AAXTypes.h"

namespace VelmoExt::AAXPlugin
{

// The editor object's address (8 bytes).
constexpr AAX_CTypeID EditorDataID = AAX_FourCC("igui");
// The names of the input strings and of the input custom properties, in the order of the
// state chunk's "s<n>" and "obj<n>" entries, each followed by a newline; repeated names get
// " #2", " #3", ... as parameter identifiers do. A request whose buffer is null or too small
// writes nothing and answers the size needed.
constexpr AAX_CTypeID StringNamesID = AAX_FourCC("strn");
constexpr AAX_CTypeID CustomPropertyNamesID = AAX_FourCC("cprn");
// The built-in effects a plug-in slot can take: "<name>\t<class id>" lines, names made unique
// in the same way; the same size rule.
constexpr AAX_CTypeID BuiltInPluginsID = AAX_FourCC("bipl");

} // namespace VelmoExt::AAXPlugin
