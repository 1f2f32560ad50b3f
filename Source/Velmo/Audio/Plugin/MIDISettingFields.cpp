/*
 * Turns names read from a stream into table indices by an exact, case-sensitive search, leaving
 * the caller's index alone unless a name matches.
 */
#include "Velmo/Audio/Plugin/MIDISettingFields.h"

#include <cstring>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Audio::Plugin::MIDIFields
{

int FindName(const char* const* names, int count, const char* name)
{
    if (name == nullptr)
        return -1;
    // If a name occurs twice, the lowest index wins; a count of 0 gives -1.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

bool ReadName(const Serialization::IReadDataStream& stream, const char* key, const char* const* names, int count,
              int& index, const char* owner)
{
    char* text = nullptr;
    if (!stream.ReadString(key, &text))
        return true;
    const int found = FindName(names, count, text);
    if (found < 0)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s: unknown %s \"%s\" ignored", owner, key,
                                     text ? text : "");
    else
        index = found;
    // Freed only after the log call has read it; found and unknown names both pass here.
    delete[] text;
    return found >= 0;
}

} // namespace Velmo::Audio::Plugin::MIDIFields
