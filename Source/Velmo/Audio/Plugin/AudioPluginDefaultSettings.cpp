/*
 * Keeps the plug-in's machine-wide settings in memory and moves them to and from a small XML file.
 * SetParamInfos has to run before Load: it sizes the CC vectors to the parameters, and reading a
 * file fills only elements that already exist. Load puts defaults in place and then lets
 * DeSerialize lay the file's values over them, while Save serialises into a document first and
 * writes the file last. The skin path, the input CC data and the output CC data have a lock each;
 * the plain numbers and flags are atomics.
 */
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/SafeFileRead.h"

namespace Velmo::Audio::Plugin
{

namespace
{
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// DeSerialize compares the stored version with 3 for the refresh rate and with 4 for the program
// change channel. A new value that older files lack needs a higher number here and a test of its
// own there.
constexpr std::int32_t CurrentVersion = 4;
constexpr double BuiltInOutputRefreshRate = 50.0;
// Part of the file format: the writer and the reader both build their keys from it through
// ItemName, so a change would leave the items of existing files unread.
constexpr char ItemPrefix[] = "item";

// CC settings owned one by one, shown as IVector<IMIDICCSetting>.
class CCCSettingsVector : public Containers::IVector<IMIDICCSetting>
{
public:
    explicit CCCSettingsVector(bool input) : input(input) {}

    int GetCount() const override { return static_cast<int>(items.size()); }
    // No range check: the index must lie between 0 and GetCount() - 1. The vector keeps ownership,
    // and a Resize to a smaller count deletes the elements it cuts off.
    const IMIDICCSetting* GetAt(int index) const override { return items[index].get(); }
    IMIDICCSetting* GetAt(int index) override { return items[index].get(); }

    // Keeps the first elements; new ones are fresh settings of the vector's kind.
    void Resize(int count)
    {
        // A negative count would turn into a huge unsigned size in reserve and resize.
        if (count < 0)
            count = 0;
        items.reserve(count);
        // Growing is done here rather than by resize, which would append null pointers that Item
        // then dereferences. After this loop resize can only shorten the vector.
        while (static_cast<int>(items.size()) < count)
            items.emplace_back(input ? std::make_unique<CInputMIDICCSetting>() : std::make_unique<CMIDICCSetting>());
        items.resize(count);
    }

    CMIDICCSetting& Item(int index) const { return *items[index]; }

private:
    // Fixed at construction; decides which class Resize creates for new elements.
    bool input;
    std::vector<std::unique_ptr<CMIDICCSetting>> items;
};

// Writes a CC settings vector as "itemCount" and "item0", "item1", ...
class CCCSettingsWriter : public Serialization::ISerialize
{
public:
    explicit CCCSettingsWriter(const CCCSettingsVector& settings) : settings(settings) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const std::int32_t count = settings.GetCount();
        bool written = stream.WriteInt("itemCount", count);
        // The write stands before "&& written" so that it runs even after an earlier item failed;
        // the other order would skip all the items after the first failure.
        for (int index = 0; index < count; ++index)
            written = stream.WriteObject(ItemName(index).c_str(), settings.Item(index)) && written;
        return written;
    }

    static std::string ItemName(int index) { return ItemPrefix + std::to_string(index); }

private:
    const CCCSettingsVector& settings;
};

// Reads "item<i>" into each existing element. The stored count is not read: items the
// vector does not have are ignored, missing ones leave their element as it was.
class CCCSettingsReader : public Serialization::IDeSerialize
{
public:
    explicit CCCSettingsReader(CCCSettingsVector& settings) : settings(settings) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        bool allRead = true;
        // The loop follows the vector, not the file. With five elements and a file holding item0
        // to item2, elements 3 and 4 keep their values and the result is false, unless the stream
        // is partial.
        for (int index = 0; index < settings.GetCount(); ++index)
            allRead = stream.ReadObject(CCCSettingsWriter::ItemName(index).c_str(), settings.Item(index)) && allRead;
        return allRead || stream.IsPartial();
    }

private:
    CCCSettingsVector& settings;
};

// Holds the lock for the enclosing scope, so that early returns and exceptions release it too.
class CLockGuard
{
public:
    explicit CLockGuard(System::CCriticalSection& lock) : lock(lock) { lock.Lock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;
    ~CLockGuard() { lock.Unlock(); }

private:
    System::CCriticalSection& lock;
};

// Returns a new array that the caller frees with delete[]; null gives an empty text, so the result
// is never null.
char* NewText(const char* text)
{
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

void ApplyRange(IMIDICCSetting& setting, const IConstParamInfo* info)
{
    if (info == nullptr)
        return;
    // With a mapper, the limits are the values at the two ends of its travel, positions 0 and 1,
    // and the descriptor's own minimum and maximum are not used.
    if (const auto* mapper = info->GetPositionMapper())
    {
        setting.SetMin(mapper->PositionToValue(0.0));
        setting.SetMax(mapper->PositionToValue(1.0));
    }
    else
    {
        setting.SetMin(info->GetMin());
        setting.SetMax(info->GetMax());
    }
}

// Gives each setting that has a descriptor its default: MIDI off, `automation`, the range of
// the descriptor, and controllers counted from `number` on `channel`; with `wrap` the count
// goes on at controller 0 of the next channel after 127 (channel 16 is followed by 1).
void ApplyDefaultCCSettings(Containers::IVector<IMIDICCSetting>& settings,
                            const std::vector<std::unique_ptr<CParamInfo>>& descriptors, int channel, int number,
                            bool automation, bool wrap)
{
    // Either side may be shorter: elements without a descriptor stay untouched, and descriptors
    // without an element are ignored.
    const int count = std::min(settings.GetCount(), static_cast<int>(descriptors.size()));
    for (int index = 0; index < count; ++index)
    {
        IMIDICCSetting* setting = settings.GetAt(index);
        if (setting != nullptr)
        {
            setting->SetChannel(channel);
            setting->SetNumber(number);
            setting->SetMIDIEnabled(false);
            setting->SetAutomationEnabled(automation);
            ApplyRange(*setting, descriptors[size_t(index)].get());
        }
        // The count advances past a null element too, so an assignment depends on the index alone.
        // Starting at controller 1 of channel 1, index 126 gets controller 127 and index 127 gets
        // controller 0 of channel 2. After 16 x 128 = 2048 elements the assignments repeat.
        if (++number == 128 && wrap)
        {
            number = 0;
            if (++channel == 17)
                channel = 1;
        }
    }
}

} // namespace

constexpr const char* ScriptSystemKey = "scriptSystemCommandEnabled";

// Each CC lock guards both the settings and the descriptors of its direction, as the defaults are
// computed from the two together. No method here takes two of the three locks at once. The data
// folder needs none, because it is set only in the constructor.
struct CAudioPluginDefaultSettings::SState
{
    CCCSettingsVector inputCCSettings{true};
    CCCSettingsVector outputCCSettings{false};
    Core::CCharString skinFile;
    std::vector<std::unique_ptr<CParamInfo>> inputDescriptors;
    std::vector<std::unique_ptr<CParamInfo>> outputDescriptors;
    mutable System::CCriticalSection inputCCLock;
    mutable System::CCriticalSection outputCCLock;
    mutable System::CCriticalSection skinFileLock;
    Core::CCharString dataFolder;
    std::atomic<double> outputRefreshRate{BuiltInOutputRefreshRate};
    std::atomic<double> defaultOutputRefreshRate{BuiltInOutputRefreshRate};
    std::atomic<int> programChangeChannel{-1};
    std::atomic<bool> midiOutForInputParamsEnabled{false};
    std::atomic<bool> scriptSystemCommandEnabled{false};
};

CAudioPluginDefaultSettings::CAudioPluginDefaultSettings(const IAudioPluginDataPath* dataPaths)
    : state(new SState), dataPaths(dataPaths)
{
    // Without data paths the object still works in memory: the texts are empty, and Load and Save
    // return at once.
    state->skinFile = dataPaths ? dataPaths->GetDefaultSkinFilePath() : "";
    char* folder = nullptr;
    System::GetModuleDataFolderPath(folder);
    // The folder text is copied into the state before the array is released.
    state->dataFolder = folder ? folder : "";
    delete[] folder;
}

CAudioPluginDefaultSettings::~CAudioPluginDefaultSettings()
{
    delete state;
}

void CAudioPluginDefaultSettings::Load()
{
    const char* path = dataPaths ? dataPaths->GetGlobalSettingsFilePath() : "";
    if (path == nullptr || *path == '\0')
        return;
    {
        char* skin = nullptr;
        GetDefaultSkinFile(&skin);
        CLockGuard guard(state->skinFileLock);
        // The flag hands the array over to the string, which is why it is not deleted here.
        state->skinFile = Core::CCharString(skin, true);
    }
    {
        CLockGuard guard(state->inputCCLock);
        // ApplyDefaultInputCCSettings takes the same lock again on this thread, so this relies on
        // the critical section being re-entrant. The output side and SetParamInfos do the same.
        ApplyDefaultInputCCSettings(state->inputCCSettings);
    }
    {
        CLockGuard guard(state->outputCCLock);
        ApplyDefaultOutputCCSettings(state->outputCCSettings);
    }
    // Stored directly rather than through SetOutputRefreshRate, which would fire the change event.
    state->outputRefreshRate = state->defaultOutputRefreshRate.load();
    state->scriptSystemCommandEnabled = false;

    // A missing file is a normal case and is not logged. The defaults are already in place by now,
    // so each return from here on leaves usable settings.
    if (!System::FileExists(path))
        return;
    // The file is small; anything far larger is not a settings file and is not read whole.
    std::string text;
    const CoreUtilities::EFileReadResult read = CoreUtilities::ReadRegularFile(path, MaxGlobalSettingsFileBytes, text);
    if (read != CoreUtilities::EFileReadResult::Ok)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "the global settings file \"%s\" was not read (%s): the defaults stay", path,
                                     CoreUtilities::DescribeFileReadResult(read));
        return;
    }
    Serialization::CXmlDataObject document("Root", 0);
    if (!document.Parse(text.data(), text.size()))
        return; // logged by the document; the defaults stay
    // Missing values keep their defaults; refused ones were logged where they were read.
    DeSerialize(document);
}

void CAudioPluginDefaultSettings::Save()
{
    const char* path = dataPaths ? dataPaths->GetGlobalSettingsFilePath() : "";
    if (path == nullptr || *path == '\0')
        return;
    std::unique_ptr<char[]> folder(System::GetFolderPath(path));
    if (!folder || !System::CreateFolderRecursive(folder.get()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "cannot create the folder of \"%s\"", path);
        return;
    }
    Serialization::CXmlDataObject document("GlobalSettings", 0);
    // The whole document is built in memory before the file is touched, so a failure at this point
    // leaves the previous file as it was.
    if (!Serialize(document))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "the settings could not be written; \"%s\" is kept", path);
        return;
    }
    document.SaveFile(path);
}

void CAudioPluginDefaultSettings::SetSkinFile(const char* path)
{
    CLockGuard guard(state->skinFileLock);
    state->skinFile = path ? path : "";
}

void CAudioPluginDefaultSettings::SetInputCCSettings(const ConstCCSettings& settings)
{
    CLockGuard guard(state->inputCCLock);
    CopyMIDICCSettings(settings, state->inputCCSettings);
    // Fires while the guard still holds the lock, so a listener that reads the settings back on
    // this thread enters the lock a second time.
    inputCCSettingsChanged.Notify();
}

void CAudioPluginDefaultSettings::SetOutputCCSettings(const ConstCCSettings& settings)
{
    CLockGuard guard(state->outputCCLock);
    CopyMIDICCSettings(settings, state->outputCCSettings);
    outputCCSettingsChanged.Notify();
}

void CAudioPluginDefaultSettings::SetOutputRefreshRate(double rate)
{
    // NaN is tested first because it compares unequal even to itself and would count as a change
    // on every call. The exchange stores the rate and returns the old one in a single step, so
    // when two threads set the same new rate only one of them fires the event.
    if (std::isnan(rate) || state->outputRefreshRate.exchange(rate) == rate)
        return;
    outputRefreshRateChanged.Notify();
}

void CAudioPluginDefaultSettings::SetProgramChangeChannel(int channel)
{
    state->programChangeChannel = channel;
}

void CAudioPluginDefaultSettings::SetMidiOutForInputParamsEnabled(bool enabled)
{
    if (state->midiOutForInputParamsEnabled.exchange(enabled) != enabled)
        midiOutChanged.Notify();
}

void CAudioPluginDefaultSettings::GetSkinFile(char** out) const
{
    if (out == nullptr)
        return;
    // The text is copied under the lock, so the caller's array stays valid when another thread
    // replaces the path afterwards.
    CLockGuard guard(state->skinFileLock);
    *out = NewText(state->skinFile.GetCString());
}

void CAudioPluginDefaultSettings::GetInputCCSettings(CCSettings& settings) const
{
    CLockGuard guard(state->inputCCLock);
    CopyMIDICCSettings(state->inputCCSettings, settings);
}

void CAudioPluginDefaultSettings::GetOutputCCSettings(CCSettings& settings) const
{
    CLockGuard guard(state->outputCCLock);
    CopyMIDICCSettings(state->outputCCSettings, settings);
}

double CAudioPluginDefaultSettings::GetOutputRefreshRate() const
{
    return state->outputRefreshRate;
}

int CAudioPluginDefaultSettings::GetProgramChangeChannel() const
{
    return state->programChangeChannel;
}

bool CAudioPluginDefaultSettings::IsMidiOutForInputParamsEnabled() const
{
    return state->midiOutForInputParamsEnabled;
}

void CAudioPluginDefaultSettings::GetDefaultSkinFile(char** out) const
{
    if (out != nullptr)
        *out = NewText(dataPaths ? dataPaths->GetDefaultSkinFilePath() : "");
}

void CAudioPluginDefaultSettings::ApplyDefaultInputCCSettings(CCSettings& settings) const
{
    CLockGuard guard(state->inputCCLock);
    // The layout depends on how many elements are really filled: a vector of 100 gets the
    // single-channel layout even when there are 200 parameters.
    const int count = std::min(settings.GetCount(), static_cast<int>(state->inputDescriptors.size()));
    // Up to 127 parameters listen on every channel; more spread over the channels, 128
    // controllers each.
    const bool spread = count >= 128;
    // With 200 parameters, index 127 gets controller 127 of channel 1 and index 128 gets
    // controller 0 of channel 2. With 127 parameters, channel 0 is used with controllers 0 to 126,
    // so no wrap is needed.
    ApplyDefaultCCSettings(settings, state->inputDescriptors, spread ? 1 : 0, 0, true, spread);
}

void CAudioPluginDefaultSettings::ApplyDefaultOutputCCSettings(CCSettings& settings) const
{
    CLockGuard guard(state->outputCCLock);
    // Outputs start at controller 1 of channel 1, whatever their number, with automation off.
    ApplyDefaultCCSettings(settings, state->outputDescriptors, 1, 1, false, true);
}

double CAudioPluginDefaultSettings::GetDefaultOutputRefreshRate() const
{
    return state->defaultOutputRefreshRate;
}

void CAudioPluginDefaultSettings::SetDefaultOutputRefreshRate(double rate)
{
    state->defaultOutputRefreshRate = rate;
}

void CAudioPluginDefaultSettings::SetParamInfos(const ParamInfos& inputDescriptors, const ParamInfos& outputDescriptors)
{
    const auto copy = [](const ParamInfos& source, std::vector<std::unique_ptr<CParamInfo>>& target) {
        target.clear();
        target.reserve(source.GetCount());
        for (int index = 0; index < source.GetCount(); ++index)
        {
            const IConstParamInfo* info = source.GetAt(index);
            // A null entry becomes a blank descriptor instead of being left out, so that
            // descriptor, setting and parameter keep the same index.
            target.push_back(info ? std::make_unique<CParamInfo>(*info) : std::make_unique<CParamInfo>());
        }
    };
    {
        // Descriptors, vector size and defaults change under one lock, so other threads never see
        // them out of step. The defaults replace earlier assignments, including those read from a
        // file.
        CLockGuard guard(state->inputCCLock);
        copy(inputDescriptors, state->inputDescriptors);
        state->inputCCSettings.Resize(static_cast<int>(state->inputDescriptors.size()));
        ApplyDefaultInputCCSettings(state->inputCCSettings);
    }
    {
        CLockGuard guard(state->outputCCLock);
        copy(outputDescriptors, state->outputDescriptors);
        state->outputCCSettings.Resize(static_cast<int>(state->outputDescriptors.size()));
        ApplyDefaultOutputCCSettings(state->outputCCSettings);
    }
}

bool CAudioPluginDefaultSettings::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt("version", CurrentVersion);
    {
        CLockGuard guard(state->skinFileLock);
        // Works on a copy: the state keeps its path as it is, and only the stored text becomes
        // relative to the data folder. DeSerialize resolves it against the same folder.
        Core::CCharString skin(state->skinFile);
        System::NormalizePath(skin);
        System::MakeRelativePath(skin, state->dataFolder.GetCString());
        written = stream.WriteString("skinFile", skin.GetCString()) && written;
    }
    {
        CLockGuard guard(state->inputCCLock);
        written = stream.WriteObject("inputCCSettings", CCCSettingsWriter(state->inputCCSettings)) && written;
    }
    {
        CLockGuard guard(state->outputCCLock);
        written = stream.WriteObject("outputCCSettings", CCCSettingsWriter(state->outputCCSettings)) && written;
    }
    written = stream.WriteDouble("outputRefreshRate", state->outputRefreshRate.load()) && written;
    written = stream.WriteInt("programChangeChannel", state->programChangeChannel.load()) && written;
    written = stream.WriteBool("midiOutForInputParamsEnabled", state->midiOutForInputParamsEnabled.load()) && written;
    // Only while on: files of users who never turned it on stay as they were.
    if (state->scriptSystemCommandEnabled.load())
        written = stream.WriteBool(ScriptSystemKey, true) && written;
    return written;
}

bool CAudioPluginDefaultSettings::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    std::int32_t version = 0;
    bool allRead = stream.ReadInt("version", &version);
    // A partial stream may lack the version. Treating it as current makes the tests below try to
    // read the rate and the channel instead of resetting them, so whatever the stream leaves out
    // keeps its value.
    if (partial)
        version = CurrentVersion;

    char* skin = nullptr;
    if (stream.ReadString("skinFile", &skin) && skin != nullptr)
    {
        Core::CCharString path(skin, true);
        System::MakeAbsolutePath(path, state->dataFolder.GetCString());
        CLockGuard guard(state->skinFileLock);
        state->skinFile = path;
    }
    else
    {
        // Covers a read that failed as well as one that gave no text; deleting null does nothing.
        // The current skin path stays.
        delete[] skin;
        allRead = false;
    }
    {
        CLockGuard guard(state->inputCCLock);
        CCCSettingsReader reader(state->inputCCSettings);
        allRead = stream.ReadObject("inputCCSettings", reader) && allRead;
    }
    {
        CLockGuard guard(state->outputCCLock);
        CCCSettingsReader reader(state->outputCCSettings);
        allRead = stream.ReadObject("outputCCSettings", reader) && allRead;
    }

    // A version 2 file gets the default rate and channel -1, a version 3 file has its rate read
    // but still gets channel -1. A missing version in a full stream counts as 0 and is handled
    // like version 2.
    if (version >= 3)
    {
        double rate = 0.0;
        if (!stream.ReadDouble("outputRefreshRate", &rate))
            allRead = false;
        else if (std::isfinite(rate) && rate > 0.0)
            state->outputRefreshRate = rate;
        else
        {
            // The internals divide by the rate; only a positive, finite rate is taken.
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "refused output refresh rate %g in the global settings", rate);
            allRead = false;
        }
    }
    else
        state->outputRefreshRate = state->defaultOutputRefreshRate.load();

    if (version >= 4)
    {
        std::int32_t channel = -1;
        if (!stream.ReadInt("programChangeChannel", &channel))
            allRead = false;
        else if (channel >= -1 && channel <= 16)
            state->programChangeChannel = channel;
        else
        {
            // -1 off, 0 any channel, 1 to 16 that channel, as state chunks accept it.
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "refused program change channel %d in the global settings", channel);
            allRead = false;
        }
    }
    else
        state->programChangeChannel = -1;

    bool midiOut = false;
    // In a full stream a missing value means off; in a partial one it leaves the current choice
    // alone. The script flag below follows the same rule.
    if (stream.ReadBool("midiOutForInputParamsEnabled", &midiOut) || !partial)
        state->midiOutForInputParamsEnabled = midiOut;

    // Not counted in the result: an older file simply leaves it off.
    bool scriptSystem = false;
    if (stream.ReadBool(ScriptSystemKey, &scriptSystem) || !partial)
        state->scriptSystemCommandEnabled = scriptSystem;

    // A partial stream succeeds whatever it lacks or had refused. For a full one, false means that
    // something was missing or refused, but the values that could be read are already in effect.
    return allRead || partial;
}

// The class has no setter for this choice: after construction only Load and DeSerialize change it.
bool CAudioPluginDefaultSettings::IsScriptSystemCommandEnabled() const
{
    return state->scriptSystemCommandEnabled;
}

} // namespace Velmo::Audio::Plugin
