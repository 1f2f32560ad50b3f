/*
 * Records what a module declares about its effects, so that vhost can print it or pick a component
 * to run. The module asks the collection for an effect descriptor, and that one for component
 * descriptors and property maps. Each New call creates an object that its parent owns, and it
 * takes no part in the description until the matching Add or Set call hands it back. The public
 * lists therefore hold borrowed pointers, valid while the collection lives; FindComponent and
 * Print read from them.
 */
#include "Tools/vhost/VHostDescription.h"

#include <cstdio>
#include <cstring>

namespace VHost
{

// A repeated id is appended, not merged: GetProperty then answers with the first value, while
// Print shows both.
AAX_Result CPropertyMap::AddProperty(uint32_t property, int32_t value)
{
    properties.emplace_back(property, value);
    return AAX_SUCCESS;
}

// A null `value` turns the lookup into a presence test. On a miss `value` is left untouched, which
// CComponent::Property relies on for its fallback.
bool CPropertyMap::GetProperty(uint32_t property, int32_t* value) const
{
    for (const auto& entry : properties)
        if (entry.first == property)
        {
            if (value)
                *value = entry.second;
            return true;
        }
    return false;
}

AAX_Result CComponent::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t)
{
    if (field < 0 || field >= AAX_FieldCount || packetSize > 8)
        return AAX_ERROR_INVALID_ARGUMENT;
    dataInPorts.emplace_back(field, packetSize);
    return AAX_SUCCESS;
}

// A second call replaces the field. -1, the value before the first call, means not declared; the
// same holds for the output, buffer length and side chain.
AAX_Result CComponent::AddAudioIn(AAX_CFieldIndex field)
{
    audioIn = field;
    return AAX_SUCCESS;
}

AAX_Result CComponent::AddAudioOut(AAX_CFieldIndex field)
{
    audioOut = field;
    return AAX_SUCCESS;
}

AAX_Result CComponent::AddAudioBufferLength(AAX_CFieldIndex field)
{
    bufferLength = field;
    return AAX_SUCCESS;
}

AAX_Result CComponent::AddSideChainIn(AAX_CFieldIndex field)
{
    sideChainIn = field;
    return AAX_SUCCESS;
}

AAX_Result CComponent::AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stem, const char* name)
{
    auxOutputs.push_back({field, stem, name ? name : ""});
    return AAX_SUCCESS;
}

AAX_Result CComponent::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask)
{
    midiNodes.push_back({field, type, name ? name : "", mask});
    return AAX_SUCCESS;
}

AAX_IPropertyMap* CComponent::NewPropertyMap()
{
    // The vector holds pointers, so its storage may move as it grows without moving the maps
    // already handed out.
    maps.push_back(std::make_unique<CPropertyMap>());
    return maps.back().get();
}

// One procedure per component: a later call replaces it. The map is kept by pointer, so properties
// added to it afterwards still count. The cast is unchecked, so the map must come from this host's
// NewPropertyMap. The last two arguments are not recorded.
AAX_Result CComponent::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* map, void*, void*)
{
    processProc = proc;
    properties = static_cast<const CPropertyMap*>(map);
    return AAX_SUCCESS;
}

int32_t CComponent::Property(uint32_t id, int32_t fallback) const
{
    // No map reads like a missing property: both give the fallback, so both stems are none until
    // AddProcessProc_Native has run.
    int32_t value = fallback;
    if (properties)
        properties->GetProperty(id, &value);
    return value;
}

AAX_IComponentDescriptor* CEffect::NewComponentDescriptor()
{
    owned.push_back(std::make_unique<CComponent>());
    return owned.back().get();
}

AAX_Result CEffect::AddComponent(AAX_IComponentDescriptor* component)
{
    if (!component)
        return AAX_ERROR_NULL_OBJECT;
    components.push_back(static_cast<const CComponent*>(component));
    return AAX_SUCCESS;
}

AAX_Result CEffect::AddName(const char* name)
{
    names.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result CEffect::AddCategory(uint32_t value)
{
    // Categories accumulate as bits: 1 and then 4 give 5.
    category |= value;
    return AAX_SUCCESS;
}

AAX_Result CEffect::AddProcPtr(AAX_CCreateProc proc, int32_t procId)
{
    procs[procId] = proc;
    return AAX_SUCCESS;
}

AAX_IPropertyMap* CEffect::NewPropertyMap()
{
    maps.push_back(std::make_unique<CPropertyMap>());
    return maps.back().get();
}

AAX_Result CEffect::SetProperties(AAX_IPropertyMap* map)
{
    properties = static_cast<const CPropertyMap*>(map);
    return AAX_SUCCESS;
}

AAX_Result CEffect::AddResourceInfo(int32_t type, const char* info)
{
    resources.emplace_back(type, info ? info : "");
    return AAX_SUCCESS;
}

// Channel counts alone are compared, not layouts: of two components with 2 in and 2 out, the one
// added first wins.
const CComponent* CEffect::FindComponent(int inputs, int outputs) const
{
    for (const CComponent* component : components)
        if (AAX_STEM_FORMAT_CHANNEL_COUNT(component->InputStem()) == inputs &&
            AAX_STEM_FORMAT_CHANNEL_COUNT(component->OutputStem()) == outputs)
            return component;
    return nullptr;
}

// An unknown feature is still a success, with `*out` null, so the caller must test the pointer and
// not just the result. The host keeps no pointer to a new info object; it passes to the caller.
AAX_Result CDescriptionHost::AcquireFeatureProperties(const char* featureId, AAX_IFeatureInfo** out)
{
    if (!out)
        return AAX_ERROR_NULL_OBJECT;
    *out = nullptr;
    if (stemFeature && featureId && std::strcmp(featureId, AAXATTR_ClientFeature_StemFormat) == 0)
        *out = new AAX_IFeatureInfo();
    return AAX_SUCCESS;
}

CCollection::CCollection(bool withHost, bool stemFeature) : hasHost(withHost) { host.stemFeature = stemFeature; }

AAX_IEffectDescriptor* CCollection::NewDescriptor()
{
    owned.push_back(std::make_unique<CEffect>());
    return owned.back().get();
}

AAX_Result CCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor)
{
    if (!descriptor || !effectId)
        return AAX_ERROR_NULL_OBJECT;
    auto* effect = static_cast<CEffect*>(descriptor);
    effect->id = effectId;
    effects.push_back(effect);
    return AAX_SUCCESS;
}

AAX_Result CCollection::SetManufacturerName(const char* name)
{
    manufacturer = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result CCollection::AddPackageName(const char* name)
{
    packageNames.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result CCollection::SetPackageVersion(uint32_t version)
{
    packageVersion = version;
    return AAX_SUCCESS;
}

std::string FourCCText(uint32_t code)
{
    // High byte first: 0x30303132 gives '0012'. One unprintable byte rejects the whole code, so 1
    // (bytes 0, 0, 0, 1) prints as 1.
    char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    for (int i = 0; i < 4; ++i)
        if (text[i] < 32 || text[i] > 126)
            return std::to_string(code);
    return std::string("'") + text + "'";
}

std::string StemText(AAX_EStemFormat stem)
{
    if (stem == AAX_eStemFormat_None)
        return "none";
    char text[48];
    std::snprintf(text, sizeof(text), "%d ch (layout %d)", AAX_STEM_FORMAT_CHANNEL_COUNT(stem),
                  AAX_STEM_FORMAT_INDEX(stem));
    return text;
}

void CCollection::Print(std::ostream& out) const
{
    out << "Manufacturer: " << manufacturer << "\n";
    out << "Package version: " << packageVersion << "\n";
    for (const CEffect* effect : effects)
    {
        out << "Effect: " << effect->id << "\n";
        out << "  Names:";
        for (const std::string& name : effect->names)
            out << " \"" << name << "\"";
        // std::hex stays set on a stream, so std::dec follows at once; without it the counts and
        // property values below would print in hex.
        out << "\n  Category: 0x" << std::hex << effect->category << std::dec << "\n";
        if (effect->properties)
        {
            out << "  Properties:";
            for (const auto& p : effect->properties->properties)
                out << " " << p.first << "=" << p.second;
            out << "\n";
        }
        for (const auto& resource : effect->resources)
            out << "  Resource " << resource.first << ": " << resource.second << "\n";
        out << "  Components: " << effect->components.size() << "\n";
        for (const CComponent* component : effect->components)
        {
            out << "    in " << StemText(component->InputStem()) << ", out " << StemText(component->OutputStem())
                << ", id " << FourCCText(uint32_t(component->Property(AAX_eProperty_PlugInID_Native))) << ", "
                << FourCCText(uint32_t(component->Property(AAX_eProperty_PlugInID_AudioSuite)));
            if (component->sideChainIn >= 0)
                out << ", side chain";
            for (const SAuxOutputStem& aux : component->auxOutputs)
                out << ", aux \"" << aux.name << "\" " << StemText(aux.stem);
            for (const SMIDINodeInfo& node : component->midiNodes)
                out << ", MIDI " << (node.type == AAX_eMIDINodeType_LocalInput ? "in" : "out") << " \"" << node.name
                    << "\"";
            out << "\n";
        }
    }
}

} // namespace VHost
