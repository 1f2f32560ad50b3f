#pragma once

// Our own minimal host-interface types for the AAX adapter: result codes, four-character
// codes, stem formats, chunk layout, MIDI packets and the algorithm context. Written from
// what the adapter and our command-line host need; no vendor header is used.

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_EStemFormat = int32_t;

enum : AAX_Result
{
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,
    AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_INVALID_ARGUMENT = -20024,
};

// Four characters packed with the first one in the most significant byte.
constexpr uint32_t AAX_FourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t AAX_FourCC(const char (&text)[5]) { return AAX_FourCC(text[0], text[1], text[2], text[3]); }

// A stem format: layout index in the upper 16 bits (signed), channel count in the lower 16.
constexpr AAX_EStemFormat AAX_eStemFormat_None = 0x7FFFFFFF;
constexpr AAX_EStemFormat AAX_MakeStemFormat(int layoutIndex, int channels)
{
    return AAX_EStemFormat(uint32_t(int32_t(layoutIndex)) << 16 | uint32_t(channels & 0xFFFF));
}
constexpr int AAX_STEM_FORMAT_CHANNEL_COUNT(AAX_EStemFormat stem) { return int(uint32_t(stem) & 0xFFFF); }
constexpr int AAX_STEM_FORMAT_INDEX(AAX_EStemFormat stem) { return int(int32_t(stem) >> 16); }

// Procedure ids of the effect-level creation callbacks.
enum : int32_t
{
    AAX_eProcPtrID_Create_EffectParameters = 0,
    AAX_eProcPtrID_Create_EffectGUI = 1,
};

// Resource kinds of AddResourceInfo.
enum : int32_t
{
    AAX_eResourceType_PageTable = 1,
    AAX_eResourceType_PageTableDir = 2,
};

enum AAX_EMIDINodeType : int32_t
{
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
};

enum AAX_EParameterType : int32_t
{
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

// Property ids the adapter declares.
enum : uint32_t
{
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_CanBypass = 60,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_Constraint_AlwaysProcess = 110,
    AAX_eProperty_SupportsSideChainInput = 116,
    AAX_eProperty_UsesTransport = 308,
    AAX_eProperty_UsesMIDI = 309,
};

// Notifications sent to and received from the host.
constexpr AAX_CTypeID AAX_eNotificationEvent_ParameterNameChanged = AAX_FourCC("AXpm");
constexpr AAX_CTypeID AAX_eNotificationEvent_TransportStateChanged = AAX_FourCC("AXts");
constexpr AAX_CTypeID AAX_eCurveType_Dynamics = AAX_FourCC("AXdy");
constexpr AAX_CTypeID AAX_eCurveType_EQ = AAX_FourCC("AXeq");
// Feature id of the host's stem-format support record.
constexpr const char* AAXATTR_ClientFeature_StemFormat = "{729DD3E6-D3DC-484C-9169-F064A012601D}";

#pragma pack(push, 1)
// A state chunk: 56 bytes of header, then the data. fSize counts the whole block.
struct AAX_SPlugInChunkHeader
{
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    uint8_t fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader
{
    char fData[1];
};
#pragma pack(pop)
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56, "chunk header layout");

// One MIDI message of a node's buffer.
struct AAX_CMidiPacket
{
    uint32_t mTimestamp = 0;
    uint32_t mLength = 0;
    uint8_t mData[4] = {0, 0, 0, 0};
    bool mIsImmediate = false;
};

struct AAX_CMidiStream
{
    uint32_t mBufferSize = 0;
    AAX_CMidiPacket* mBuffer = nullptr;
};

// Field indexes of the algorithm context the adapter declares; the host fills one array of
// field pointers per instance.
enum : AAX_CFieldIndex
{
    AAX_FieldBypass = 0,
    AAX_FieldAlgorithm = 1,
    AAX_FieldAudioIn = 2,
    AAX_FieldAudioOut = 3,
    AAX_FieldBufferLength = 4,
    AAX_FieldMIDIIn = 5,
    AAX_FieldMIDIOut = 6,
    AAX_FieldSideChain = 7,
    AAX_FieldCount = 8,
};

// The native process procedure: a range of per-instance contexts, each an array of
// AAX_FieldCount field pointers.
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);
// An effect-level creation callback; the result is the new object (AAX_IEffectParameters* for
// procedure 0) or null.
using AAX_CCreateProc = void* (*)();
