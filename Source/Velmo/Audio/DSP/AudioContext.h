#pragma once

// Small helpers of the audio plug-in layers: handing a dynamic object the audio context it
// lives in, telling whether an I/O description has several input buses, clearing the data
// bytes of a MIDI event.

#include "Velmo/Audio/DSP/AudioInit.h"

namespace Velmo::Runtime
{
class IDynamicObject;
class INamedObjectsFactory;
} // namespace Velmo::Runtime

namespace Velmo::DataModel
{
class IConstObjectInfo;
}

namespace Velmo::Audio::MIDI
{
class IMIDIEvent;
}

namespace Velmo::Audio::DSP
{

class IProcessInfo;

// Each step runs only when its argument is given and the object offers the interface:
// the metadata of `source` (when it has any) to IMetadataConnect, `preferences` to
// IPreferencesConnect, the record's sample rate to ISampleRate (only when it differs from the
// object's), then a copy of the record to IAudioInit.
void ConnectAudioContext(Runtime::IDynamicObject& object, const DataModel::IConstObjectInfo* source,
                         const Runtime::INamedObjectsFactory* preferences, const CAudioInitRecord* info);

// As ConnectAudioContext, with the preferences taken from a descriptor: a temporary adapter,
// alive for the duration of the call, hands out the objects of the descriptor's metadata.
// Without a preferences source no preferences are handed over.
void ConnectAudioContextFromDescriptor(Runtime::IDynamicObject& object, const DataModel::IConstObjectInfo* source,
                                       const DataModel::IConstObjectInfo* preferencesSource,
                                       const CAudioInitRecord* info);

// With alternatives: whether any alternative has more than one input bus; without: whether
// the main configuration has.
bool HasMultipleInputBusses(const IProcessInfo& info);

// Zeroes the event's data bytes (as many as its size).
void ClearMIDIEventBytes(MIDI::IMIDIEvent& event);

} // namespace Velmo::Audio::DSP
