#pragma once

// The host side of a module's description: a collection that records the effects, their
// names, procedures, properties, resources and algorithm components exactly as the module
// declares them. Owned objects live as long as the collection. Main thread only.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/AAX/AAXInterfaces.h"

namespace VHost
{

class CPropertyMap : public AAX_IPropertyMap
{
public:
    AAX_Result AddProperty(uint32_t property, int32_t value) override;
    bool GetProperty(uint32_t property, int32_t* value) const override;
    // In declaration order.
    std::vector<std::pair<uint32_t, int32_t>> properties;
};

struct SMIDINodeInfo
{
    AAX_CFieldIndex field;
    AAX_EMIDINodeType type;
    std::string name;
    uint32_t channelMask;
};

struct SAuxOutputStem
{
    AAX_CFieldIndex field;
    AAX_EStemFormat stem;
    std::string name;
};

class CComponent : public AAX_IComponentDescriptor
{
public:
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType) override;
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddSideChainIn(AAX_CFieldIndex field) override;
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stem, const char* name) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void* initProc,
                                     void* backgroundProc) override;

    int32_t Property(uint32_t id, int32_t fallback = 0) const;
    AAX_EStemFormat InputStem() const { return Property(51, AAX_eStemFormat_None); }
    AAX_EStemFormat OutputStem() const { return Property(52, AAX_eStemFormat_None); }

    std::vector<std::pair<AAX_CFieldIndex, uint32_t>> dataInPorts;
    AAX_CFieldIndex audioIn = -1, audioOut = -1, bufferLength = -1, sideChainIn = -1;
    std::vector<SAuxOutputStem> auxOutputs;
    std::vector<SMIDINodeInfo> midiNodes;
    AAX_CProcessProc processProc = nullptr;
    const CPropertyMap* properties = nullptr;

private:
    std::vector<std::unique_ptr<CPropertyMap>> maps;
};

class CEffect : public AAX_IEffectDescriptor
{
public:
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(uint32_t category) override;
    AAX_Result AddProcPtr(AAX_CCreateProc proc, int32_t procId) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result SetProperties(AAX_IPropertyMap* properties) override;
    AAX_Result AddResourceInfo(int32_t type, const char* info) override;

    // The first component whose input and output stems have these channel counts (variant 0
    // first), or null.
    const CComponent* FindComponent(int inputs, int outputs) const;

    std::string id;
    std::vector<std::string> names;
    uint32_t category = 0;
    std::map<int32_t, AAX_CCreateProc> procs;
    const CPropertyMap* properties = nullptr;
    std::vector<std::pair<int32_t, std::string>> resources;
    std::vector<const CComponent*> components;

private:
    std::vector<std::unique_ptr<CComponent>> owned;
    std::vector<std::unique_ptr<CPropertyMap>> maps;
};

// Answers the stem-format feature when `stemFeature` is set.
class CDescriptionHost : public AAX_IDescriptionHost
{
public:
    AAX_Result AcquireFeatureProperties(const char* featureId, AAX_IFeatureInfo** out) override;
    bool stemFeature = true;
};

class CCollection : public AAX_ICollection
{
public:
    explicit CCollection(bool withHost = true, bool stemFeature = true);
    AAX_IDescriptionHost* DescriptionHost() override { return hasHost ? &host : nullptr; }
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    // Prints names, category, properties, components with their stems and fields.
    void Print(std::ostream& out) const;

    std::vector<const CEffect*> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

private:
    CDescriptionHost host;
    bool hasHost;
    std::vector<std::unique_ptr<CEffect>> owned;
};

// "0012" for a four-character code made of printable characters, else the number.
std::string FourCCText(uint32_t code);
// "2 ch (layout 1)" or "none".
std::string StemText(AAX_EStemFormat stem);

} // namespace VHost
