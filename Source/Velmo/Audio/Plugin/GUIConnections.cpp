#include "Velmo/Audio/Plugin/GUIConnections.h"

#include <cstring>

namespace Velmo::Audio::Plugin
{

void CGUIConnections::SetPluginFormat(const char* format)
{
    // A longer name is cut rather than overrunning the fixed field.
    std::memset(pluginFormat, 0, sizeof(pluginFormat));
    if (format)
        std::strncpy(pluginFormat, format, sizeof(pluginFormat) - 1);
}

} // namespace Velmo::Audio::Plugin
