#pragma once

// Interfaces between the host and a module: description (collection, descriptors, property
// maps), the per-instance services the host offers (controller, transport, MIDI nodes,
// automation), and the effect parameters a module offers. The host implements the first
// groups; the module implements AAX_IEffectParameters and AAX_IParameter.

#include <string>

#include "Platform/AAX/AAXTypes.h"

class AAX_IPropertyMap
{
public:
    virtual AAX_Result AddProperty(uint32_t property, int32_t value) = 0;
    virtual bool GetProperty(uint32_t property, int32_t* value) const = 0;
    virtual ~AAX_IPropertyMap() = default;
};

class AAX_IComponentDescriptor
{
public:
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType) = 0;
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddSideChainIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stem, const char* name) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                   uint32_t channelMask) = 0;
    // Owned by the descriptor; null when none can be made.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties,
                                             void* initProc, void* backgroundProc) = 0;
    virtual ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor
{
public:
    // Owned by the effect descriptor.
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddProcPtr(AAX_CCreateProc proc, int32_t procId) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result SetProperties(AAX_IPropertyMap* properties) = 0;
    virtual AAX_Result AddResourceInfo(int32_t type, const char* info) = 0;
    virtual ~AAX_IEffectDescriptor() = default;
};

// A feature record handed out by the description host; the receiver destroys it.
class AAX_IFeatureInfo
{
public:
    virtual ~AAX_IFeatureInfo() = default;
};

class AAX_IDescriptionHost
{
public:
    // Null in `out` when the host does not support the feature.
    virtual AAX_Result AcquireFeatureProperties(const char* featureId, AAX_IFeatureInfo** out) = 0;
    virtual ~AAX_IDescriptionHost() = default;
};

class AAX_ICollection
{
public:
    // May be null.
    virtual AAX_IDescriptionHost* DescriptionHost() = 0;
    // Owned by the collection.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
    virtual ~AAX_ICollection() = default;
};

// Per-instance services of the host.
class AAX_IController
{
public:
    virtual AAX_Result GetSampleRate(float* rate) const = 0;
    virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* stem) const = 0;
    virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* stem) const = 0;
    virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
    virtual AAX_Result SendNotification(AAX_CTypeID type, const void* data, uint32_t size) = 0;
    // Copies `size` bytes into the instance's context field `field`.
    virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) = 0;
    virtual ~AAX_IController() = default;
};

class AAX_ITransport
{
public:
    virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* samples) const = 0;
    virtual AAX_Result GetCurrentTicksPerBeat(int64_t* ticks) const = 0;
    virtual AAX_Result GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                          int64_t sampleLocation) const = 0;
    virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const = 0;
    virtual AAX_Result GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const = 0;
    virtual ~AAX_ITransport() = default;
};

class AAX_IMIDINode
{
public:
    // The packets of the current call (input nodes).
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // Output nodes: queues one packet; AAX_SUCCESS when taken.
    virtual AAX_Result PostMIDIPacket(const AAX_CMidiPacket* packet) = 0;
    virtual ~AAX_IMIDINode() = default;
};

// Where a parameter asks the host to record automation.
class AAX_IAutomationDelegate
{
public:
    virtual AAX_Result Touch(const char* parameterId) = 0;
    virtual AAX_Result Release(const char* parameterId) = 0;
    // Asks the host to set the value; the host answers later with UpdateParameterNormalizedValue.
    virtual AAX_Result PostSetValueRequest(const char* parameterId, double normalized) = 0;
    virtual AAX_Result PostCurrentValue(const char* parameterId, double normalized) = 0;
    virtual ~AAX_IAutomationDelegate() = default;
};

// One parameter as the host sees it.
class AAX_IParameter
{
public:
    virtual const char* Identifier() const = 0;
    virtual std::string Name() const = 0;
    virtual std::string ShortenedName(int32_t maxChars) const = 0;
    virtual int32_t GetNumberOfSteps() const = 0;
    virtual AAX_EParameterType GetType() const = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    // Host side: the host has set the value.
    virtual void UpdateNormalizedValue(double normalized) = 0;
    virtual bool GetValueString(int32_t maxChars, std::string* text) const = 0;
    virtual bool GetNormalizedValueFromString(const std::string& text, double* normalized) const = 0;
    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;
    virtual ~AAX_IParameter() = default;
};

// The per-instance object a module creates with its procedure 0.
class AAX_IEffectParameters
{
public:
    // Stores the host services (none owned, each may be null) and runs the effect's
    // initialisation.
    virtual AAX_Result Initialize(AAX_IController* controller, AAX_ITransport* transport,
                                  AAX_IAutomationDelegate* automation) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;
    virtual int32_t GetNumberOfParameters() const = 0;
    virtual AAX_IParameter* GetParameter(int32_t index) const = 0;
    virtual AAX_IParameter* FindParameter(const char* identifier) const = 0;
    // The host accepted a value (automation, user, restore).
    virtual AAX_Result UpdateParameterNormalizedValue(const char* identifier, double normalized) = 0;
    virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) = 0;
    virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const = 0;
    virtual AAX_Result GetCurveData(AAX_CTypeID curveType, const float* values, uint32_t count,
                                    float* results) const = 0;
    virtual AAX_Result GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const = 0;
    virtual ~AAX_IEffectParameters() = default;
};
