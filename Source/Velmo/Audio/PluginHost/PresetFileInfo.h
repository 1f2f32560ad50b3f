#pragma once

// What a hosted plug-in's preset file loader and saver tell the dialogs that choose their
// files: the file filter and the folder to start in.

#include <string>

namespace Velmo::Audio::PluginHost
{

class IPresetFileInfo
{
public:
    // One or more patterns separated by ';' ("*.fxp;*.fxb"), or null.
    virtual const char* GetFilter() const = 0;
    virtual const std::string& GetDefaultFolder() const = 0;
    virtual ~IPresetFileInfo() = default;
};

} // namespace Velmo::Audio::PluginHost
