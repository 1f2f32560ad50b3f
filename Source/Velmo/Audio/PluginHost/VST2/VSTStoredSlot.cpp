/*
 * Converts module paths to their stored form and reads the parts of a saved slot, leaving the
 * caller's target to interpret the state itself.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTStoredSlot.h"

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Audio::VSTHost
{

using Serialization::IReadDataStream;

namespace
{

// Reads the state object of a stream into a plug-in or a parked state.
class CStateReader : public Serialization::IDeSerialize
{
public:
    explicit CStateReader(Serialization::IDeSerialize& target) : target(target) {}
    bool DeSerialize(const IReadDataStream& stream) override { return target.DeSerialize(stream); }

private:
    // Borrowed: the reader lives on the stack of ReadStoredPluginState, so the target has to
    // outlast that call alone.
    Serialization::IDeSerialize& target;
};

} // namespace

std::string StoredModulePath(const std::string& path, const SearchRoots& roots)
{
    std::string stored = MakeRelativeToRoots(path, roots);
    const size_t slash = stored.find_last_of('/');
    const size_t dot = stored.rfind('.');
    // "Synths/Foo.so" becomes "Synths/Foo". "Synths/.foo" keeps its leading dot, and the dot in
    // "v1.2/Foo" belongs to a folder.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        stored.erase(dot);
    return stored;
}

std::unique_ptr<char[]> ReadStoredText(const IReadDataStream& stream, const char* name)
{
    char* text = nullptr;
    if (!stream.ReadString(name, &text))
        return nullptr;
    return std::unique_ptr<char[]>(text);
}

bool ReadStoredPluginState(const IReadDataStream& stream, Serialization::IDeSerialize* target,
                           const std::string& stateKey, bool* hasSavedState)
{
    // The starting value serves a stream without the flag: a partial one still tries the state
    // object, a full one skips it.
    bool savedState = stream.IsPartial();
    *hasSavedState = stream.ReadBool("savedState", &savedState);
    if (!savedState || !target)
        return true;
    CStateReader reader(*target);
    // The second key is tried when the first read fails.
    return stream.ReadObject(stateKey.c_str(), reader) || stream.ReadObject("plugin", reader);
}

void ReadStoredPluginName(const IReadDataStream& stream, std::string& pluginName)
{
    if (const std::unique_ptr<char[]> name = ReadStoredText(stream, "pluginName"))
        pluginName = name.get();
    else if (!stream.IsPartial())
        pluginName.clear();
}

} // namespace Velmo::Audio::VSTHost
