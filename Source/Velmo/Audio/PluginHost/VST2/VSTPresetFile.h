#pragma once

// The VST 2 preset files of one effect: programs (".fxp") and banks (".fxb"), as parameter
// values or as the plug-in's opaque chunk. Reading bounds every offset and count by the
// file's size; saving writes a temporary file beside the target and renames it, so that a
// failed save keeps the previous file. Runs on the thread that drives the model.

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/PluginHost/PresetFileInfo.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/FileSaver.h"

namespace Velmo::Audio::VSTHost
{

using Platform::VST2::AEffect;

class CVSTPresetFile : public virtual DataModel::IFileLoader,
                       public virtual DataModel::IFileSaver,
                       public virtual PluginHost::IPresetFileInfo
{
public:
    // Largest preset file that Load reads.
    static constexpr std::size_t MaxFileSize = std::size_t(256) << 20;

    explicit CVSTPresetFile(AEffect* effect);

    // "*.fxp;*.fxb".
    const char* GetFilter() const override { return "*.fxp;*.fxb"; }
    // The user's Documents folder, else its parent.
    const std::string& GetDefaultFolder() const override { return defaultFolder; }

    // False when the file cannot be read or is refused (nothing is then sent to the plug-in,
    // except for a bank whose programs run past its end: those before are applied).
    bool Load(const char* path) override;
    // A bank when the extension is exactly ".fxb", else a program. False when the file
    // cannot be written; the previous file is then kept.
    bool Save(const char* path) override;

    // Applies preset data to `effect`; false when it is refused.
    static bool Parse(AEffect* effect, const unsigned char* data, std::size_t size);
    // The file image of a program or a bank of `effect`.
    static std::vector<unsigned char> Build(AEffect* effect, bool bank);

private:
    AEffect* effect;
    std::string defaultFolder;
};

} // namespace Velmo::Audio::VSTHost
