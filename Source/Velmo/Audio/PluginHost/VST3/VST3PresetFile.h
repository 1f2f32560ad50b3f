#pragma once

// The presets of a hosted VST 3 plug-in: the programs of its root unit, applied through its
// program-change parameter (CVST3Preset, listed by CVST3PresetList), and its ".vstpreset"
// files (CVST3PresetFile): a header with the class id, the component ("Comp") and controller
// ("Cont") states as chunks, and a list of the chunks at the end.
//
// Reading bounds every offset and size by the file's size and refuses chunks that overlap
// each other, the header or the list; saving writes a temporary file beside the target and
// renames it, so that a failed save keeps the previous file. Everything runs on the thread
// that drives the model, which calls the plug-in directly. The plug-in's interfaces are not
// owned: the plug-in adapter destroys these objects before it terminates the plug-in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/VST3/VST3Interface.h"
#include "Velmo/Audio/Plugin/Preset.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Audio/PluginHost/PresetFileInfo.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/FileSaver.h"

namespace Velmo::Audio::VST3Host
{

// One program of the root unit's program list.
class CVST3Preset : public virtual Plugin::IPreset
{
public:
    // `parameterId` -1 (as a signed value) for none.
    CVST3Preset(std::string name, std::int32_t parameterId, double value, Steinberg::Vst::IEditController* controller,
                Steinberg::Vst::IComponentHandler* handler);

    const char* GetName() const override { return name.c_str(); }
    // Sets the program-change parameter on the controller and tells the component handler, so
    // that the model params and the audio processor learn it. True unless there is no
    // parameter to set.
    bool Load() override;

    double GetValue() const { return value; }

private:
    std::string name;
    std::int32_t parameterId;
    double value;
    Steinberg::Vst::IEditController* controller;
    Steinberg::Vst::IComponentHandler* handler;
};

class CVST3PresetList : public virtual Containers::IVector<Plugin::IPreset>
{
public:
    // Programs beyond this count are not listed (a menu shows far fewer).
    static constexpr int MaxPresets = 65536;

    // The programs of the root unit's list, when the controller names a program-change
    // parameter of the root unit (other than its parameter 0) and offers unit information;
    // otherwise empty. Names the plug-in does not give are "Preset <index>".
    CVST3PresetList(Steinberg::Vst::IEditController* controller, Steinberg::Vst::IComponentHandler* handler);

    int GetCount() const override { return int(items.size()); }
    const Plugin::IPreset* GetAt(int index) const override;
    Plugin::IPreset* GetAt(int index) override;

private:
    std::vector<std::unique_ptr<CVST3Preset>> items;
};

class CVST3PresetFile : public virtual DataModel::IFileLoader,
                        public virtual DataModel::IFileSaver,
                        public virtual PluginHost::IPresetFileInfo
{
public:
    // Largest preset file that Load reads.
    static constexpr std::size_t MaxFileSize = std::size_t(256) << 20;
    // Chunk list entries read and written at most.
    static constexpr int MaxEntries = 128;
    static constexpr std::size_t HeaderSize = 48;

    // One entry of the chunk list; its data is image[offset, offset + size).
    struct SChunk
    {
        char id[4];
        std::uint64_t offset;
        std::uint64_t size;
    };
    struct SLayout
    {
        Steinberg::FUID classId;
        std::vector<SChunk> chunks;
        // The chunk with that id, or null.
        const SChunk* Find(const char (&id)[5]) const;
    };

    // The default folder is "VST3 Presets" in the user's Documents folder, or the Documents
    // folder itself when that does not exist.
    CVST3PresetFile(const Steinberg::FUID& classId, Steinberg::Vst::IComponent* component,
                    Steinberg::Vst::IEditController* controller);

    // "*.vstpreset".
    const char* GetFilter() const override { return "*.vstpreset"; }
    const std::string& GetDefaultFolder() const override { return defaultFolder; }

    // False when the file cannot be read, is malformed, belongs to another class, has no
    // component state or the plug-in refuses a state. States applied before a refusal stay
    // applied (the component's when the controller refuses its part).
    bool Load(const char* path) override;
    // False when the plug-in gives no state or the file cannot be written; the previous file
    // is then kept.
    bool Save(const char* path) override;

    // The header and chunk list of a file image; false, with the reason in `why`, when the
    // image is malformed.
    static bool ParseLayout(const unsigned char* data, std::size_t size, SLayout& layout, std::string& why);
    // Applies a file image to the plug-in (the steps of Load after reading the file).
    static bool Apply(const Steinberg::FUID& classId, Steinberg::Vst::IComponent* component,
                      Steinberg::Vst::IEditController* controller, const unsigned char* data, std::size_t size,
                      std::string& why);
    // The file image of the plug-in's current states; false when a state request failed.
    static bool Build(const Steinberg::FUID& classId, Steinberg::Vst::IComponent* component,
                      Steinberg::Vst::IEditController* controller, std::vector<unsigned char>& image);

private:
    Steinberg::FUID classId;
    Steinberg::Vst::IComponent* component;
    Steinberg::Vst::IEditController* controller;
    std::string defaultFolder;
};

} // namespace Velmo::Audio::VST3Host
