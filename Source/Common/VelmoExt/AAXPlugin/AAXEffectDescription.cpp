/*
 * Describes the plug-in to an AAX host and forwards the host's process calls to the algorithm
 * objects. GetEffectDescriptions takes the layouts from GetPluginProcessInfo or, failing that,
 * from a core built for the purpose, lets DescribeEffect fill in the effect, and adds the effect
 * to the collection after that has succeeded. DescribeEffect walks the configurations and stem
 * variants, and DescribeComponent declares the fields and type identifiers of one such pair. The
 * field indexes and sizes declared there are a contract with AAXPluginAlgorithmCallback, which
 * finds the algorithm pointer in its field and hands the whole field array on.
 */
#include "Common/VelmoExt/AAXPlugin/AAXEffectDescription.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/VelmoExt/AAXPlugin/AAXIOConfigurations.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginAlgo.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginGUI.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/CoreUtilities/AbbreviateName.h"
#include "Velmo/System/DirectoryWalker.h"
#include "Velmo/System/KnownFolderPaths.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace VelmoExt::AAXPlugin
{

using Velmo::Audio::DSP::IIOConfiguration;
using Velmo::Audio::DSP::IProcessInfo;

namespace
{
// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches at every position and the
// loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The result is copied into a std::string before the vector that holds the characters goes out of
// scope.
std::string Abbreviate(const std::string& text, int length)
{
    Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy> out;
    Velmo::CoreUtilities::AbbreviateName(out, text.c_str(), length, true);
    return out.GetCString();
}

// Gives at least one element: empty text yields one empty line, and text that ends in a newline
// yields an empty last line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// The module's own file name, extension included.
std::string ModuleFileName()
{
    // dladdr finds the loaded image that contains an address, so passing a function of this module
    // leads to the module's own path and not to the host's. A failed lookup gives an empty name.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetEffectDescriptions), &info) || !info.dli_fname)
        return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every stem the component would declare has a layout index below 13.
bool IsSupportedWithoutFeature(const IIOConfiguration& io, int variant)
{
    // A channel count without a stem in the variant fails just as a high layout index does. In
    // variant 0, 8 channels have layout 10 and pass, while 10 channels have layout 13 and fail.
    auto passes = [](AAX_EStemFormat stem) {
        return stem != AAX_eStemFormat_None && AAX_STEM_FORMAT_INDEX(stem) < 13;
    };
    const auto& inBuses = io.GetInputBuses();
    const auto& outBuses = io.GetOutputBuses();
    // Only the first input bus is tested, because a second one is the side chain, which the
    // component declares as a field and not as a stem.
    if (inBuses.GetCount() > 0)
    {
        if (!passes(GetStemFormat(inBuses.GetAt(0)->GetChannelsCount(), variant)))
            return false;
    }
    else if (io.GetInputs().GetCount() != 0 && !passes(GetStemFormat(io.GetInputs().GetCount(), variant)))
        return false;
    if (outBuses.GetCount() > 0)
    {
        // A bus as wide as the first one follows the variant, and any other width falls back to
        // variant 0. With buses of 4 and 6 channels in variant 1, the 4 takes layout 3 from the
        // variant 1 table and the 6 takes layout 6 from the variant 0 table.
        const int first = outBuses.GetAt(0)->GetChannelsCount();
        for (int i = 0; i < outBuses.GetCount(); ++i)
        {
            const int width = outBuses.GetAt(i)->GetChannelsCount();
            if (!passes(GetStemFormat(width, width == first ? variant : 0)))
                return false;
        }
    }
    else if (io.GetOutputs().GetCount() != 0 && !passes(GetStemFormat(io.GetOutputs().GetCount(), variant)))
        return false;
    return true;
}

// Both type identifiers are derived from `index`, so it must differ between the components of the
// effect. The aux stems follow the same width rule as IsSupportedWithoutFeature; change the two
// together, or the stems tested are no longer the stems declared.
void DescribeComponent(const IIOConfiguration& io, AAX_IComponentDescriptor& component, int index, int variant,
                       const Velmo::Audio::Plugin::CAudioPluginConfigurationBlock& options, const std::string& fullName)
{
    component.AddDataInPort(AAX_FieldBypass, 4, 1);
    // These 8 bytes hold the address of the algorithm object, which AAXPluginAlgorithmCallback
    // copies out as a pointer, so the size must match that of a pointer.
    component.AddDataInPort(AAX_FieldAlgorithm, 8, 1);
    component.AddAudioIn(AAX_FieldAudioIn);
    component.AddAudioOut(AAX_FieldAudioOut);
    component.AddAudioBufferLength(AAX_FieldBufferLength);
    // The field exists just for configurations with a side chain. CAAXPluginAlgo makes the same
    // HasSideChain test before it reads the field.
    if (HasSideChain(io))
        component.AddSideChainIn(AAX_FieldSideChain);
    const auto& outBuses = io.GetOutputBuses();
    const int firstOut = outBuses.GetCount() > 0 ? outBuses.GetAt(0)->GetChannelsCount() : 0;
    // Starts at 1 because bus 0 is the main output, declared below through the output stem
    // property.
    for (int i = 1; i < outBuses.GetCount(); ++i)
    {
        const auto* bus = outBuses.GetAt(i);
        const int width = bus->GetChannelsCount();
        component.AddAuxOutputStem(0, GetStemFormat(width, width == firstOut ? variant : 0), bus->GetName());
    }
    component.AddMIDINode(AAX_FieldMIDIIn, AAX_eMIDINodeType_LocalInput, fullName.c_str(), 0xFFFF);
    component.AddMIDINode(AAX_FieldMIDIOut, AAX_eMIDINodeType_LocalOutput, (fullName + " Out").c_str(), 0xFFFF);

    AAX_IPropertyMap* properties = component.NewPropertyMap();
    if (!properties)
        return;
    // Bus widths override the default widths because the stem properties describe the main bus
    // alone. Two output buses of 2 channels must declare a stem of 2, the second bus being an aux
    // stem already.
    CIOWidths widths = GetDefaultIOWidths(io);
    if (outBuses.GetCount() > 0)
        widths.outputs = firstOut;
    if (io.GetInputBuses().GetCount() > 0)
        widths.inputs = io.GetInputBuses().GetAt(0)->GetChannelsCount();
    properties->AddProperty(AAX_eProperty_ManufacturerID, int32_t(GetManufacturerId()));
    properties->AddProperty(AAX_eProperty_ProductID, int32_t(GetProductId()));
    properties->AddProperty(AAX_eProperty_CanBypass, 1);
    properties->AddProperty(AAX_eProperty_InputStemFormat, GetStemFormat(widths.inputs, variant));
    properties->AddProperty(AAX_eProperty_OutputStemFormat, GetStemFormat(widths.outputs, variant));
    // The offset keeps the second identifier apart from the native one. Index 21 gives 21 and 4117
    // in the plain form, or the characters '0021' and '1021' in the decimal form. The decimal form
    // keeps four digits, so the two ranges stay apart for indexes below 1000.
    uint32_t native, second;
    if (options.hostOption5)
    {
        native = uint32_t(index);
        second = uint32_t(index) + 4096;
    }
    else
    {
        native = MakeDecimalFourCC(uint32_t(index));
        second = MakeDecimalFourCC(uint32_t(index) + 1000);
    }
    if (options.hostOption2)
        properties->AddProperty(AAX_eProperty_PlugInID_Native, int32_t(native));
    // The always-process constraint goes with the second identifier and is left out when
    // hostOption4 is set.
    if (options.hostOption3)
    {
        properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite, int32_t(second));
        if (!options.hostOption4)
            properties->AddProperty(AAX_eProperty_Constraint_AlwaysProcess, 1);
    }
    // The components share this one procedure; the instance is told apart at run time by the
    // pointer in its algorithm field.
    component.AddProcessProc_Native(&AAXPluginAlgorithmCallback, properties, nullptr, nullptr);
}

// Fills in names, callbacks, properties and page tables first, then the components. It gives up
// with an error when the host hands out no component descriptor or when no configuration can be
// described.
AAX_Result DescribeEffect(AAX_IEffectDescriptor& effect, const IProcessInfo& info, bool hostHasStemFeature)
{
    const auto& product = *GetPluginProductInfo();
    const std::string names = MakeNameList(product);
    for (const std::string& line : SplitLines(names))
        effect.AddName(line.c_str());
    effect.AddProcPtr(&CreateAAXPluginParameters, AAX_eProcPtrID_Create_EffectParameters);
    effect.AddProcPtr(&CreateAAXPluginGUI, AAX_eProcPtrID_Create_EffectGUI);

    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock options;
    InitPluginOptions(options);
    if (AAX_IPropertyMap* properties = effect.NewPropertyMap())
    {
        // This property belongs to the whole effect, so one configuration with a side chain is
        // enough to set it. A core that lists no configurations is judged by the process info
        // itself, which serves as a configuration.
        bool sideChain = false;
        const auto& list = info.GetIOConfigurations();
        if (list.GetCount() == 0)
            sideChain = HasSideChain(info);
        for (int i = 0; i < list.GetCount(); ++i)
            sideChain = sideChain || (list.GetAt(i) && HasSideChain(*list.GetAt(i)));
        if (sideChain)
            properties->AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
        if (options.hostOption6)
            properties->AddProperty(AAX_eProperty_UsesTransport, 1);
        properties->AddProperty(AAX_eProperty_UsesMIDI, 1);
        effect.SetProperties(properties);
    }

    // The folder path comes back as an array this function has to free. The delete[] further down
    // runs on every path, and does nothing if the pointer is still null.
    char* dataFolder = nullptr;
    if (Velmo::System::GetModuleDataFolderPath(dataFolder) && dataFolder)
    {
        const std::string pageTables = std::string(dataFolder) + "/PageTables";
        struct stat status;
        // Page tables are optional: a missing folder, or a plain file of that name, leaves them
        // out without an error.
        if (::stat(pageTables.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        {
            effect.AddResourceInfo(AAX_eResourceType_PageTableDir, pageTables.c_str());
            Velmo::System::CDirectoryWalker walker(pageTables.c_str());
            for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
            {
                const std::string entry = walker.GetValue();
                const size_t dot = entry.find_last_of('.');
                // The test for a dot must come before substr, which throws when given npos as its
                // start. The comparison is case-sensitive, so "a.xml" is taken and "a.XML" is not.
                if (!walker.IsFolder() && dot != std::string::npos && entry.substr(dot) == ".xml")
                    effect.AddResourceInfo(AAX_eResourceType_PageTable, entry.c_str());
            }
        }
    }
    delete[] dataFolder;

    if (!effect.NewComponentDescriptor())
        return AAX_ERROR_NULL_OBJECT;
    // An empty list means that the core lists configurations but none has its stems in variant 0;
    // a core that lists none gives {0} instead.
    const std::vector<int> configurations = BuildConfigurationList(info);
    if (configurations.empty())
        return AAX_ERROR_UNIMPLEMENTED;
    const std::string fullName = product.GetName() ? product.GetName() : "";
    AAX_Result result = AAX_SUCCESS;
    for (int e : configurations)
    {
        const IIOConfiguration& io = Velmo::Audio::DSP::GetIOConfiguration(info, e);
        for (int variant = 0; variant < StemVariantsCount; ++variant)
        {
            // The second test applies just to hosts without the stem feature, which are offered
            // layouts below index 13 only.
            if (!IsVariantSupported(io, variant) || (!hostHasStemFeature && !IsSupportedWithoutFeature(io, variant)))
                continue;
            AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
            if (!component)
                return AAX_ERROR_NULL_OBJECT;
            // The variants run from 0 to 3, below the factor 10, so no two pairs share an index:
            // configuration 2 in variant 3 gives 23, configuration 3 in variant 0 gives 30.
            DescribeComponent(io, *component, variant + 10 * e, variant, options, fullName);
            result = effect.AddComponent(component);
        }
    }
    return result;
}
} // namespace

// Types 0 and 6 share a category, as do 1 and 12. A type without a case, such as 2 or 3, gives 0,
// which sets no category bit.
uint32_t GetCategoryForFilterType(int type)
{
    switch (type)
    {
    case 0:
    case 6:
        return 0x2000;
    case 1:
    case 12:
        return 0x800;
    case 4:
        return 0x2;
    case 5:
        return 0x1;
    case 7:
        return 0x40;
    case 8:
        return 0x10;
    case 9:
        return 0x8;
    case 10:
        return 0x20;
    default:
        return 0;
    }
}

// The two names treat the channel suffix differently: "Gain (Mono)" becomes "Gain M" as the full
// name but "Gain" as the short one. The result has five parts even if some are empty, and callers
// take it apart again with SplitLines.
std::string MakeNameList(const Velmo::Audio::DSP::IConstFilterProductInfo& product)
{
    std::string full = product.GetName() ? product.GetName() : "";
    const char* shortText = product.GetShortName();
    // The fallback copies the full name before its suffixes are replaced, so the short name still
    // has "(Mono)" to remove and does not inherit " M".
    std::string shortName = shortText && *shortText ? shortText : full;
    // The patterns with a leading space must run first. Otherwise "Gain (Stereo)" would keep a
    // space at its end and "Gain (Mono)" would get two spaces before the M.
    ReplaceAll(full, " (Stereo)", "");
    ReplaceAll(full, " (Mono)", " M");
    ReplaceAll(full, " (Dual)", " Dual");
    ReplaceAll(full, "(Stereo)", "");
    ReplaceAll(full, "(Mono)", " M");
    ReplaceAll(full, "(Dual)", " Dual");
    ReplaceAll(shortName, " (Stereo)", "");
    ReplaceAll(shortName, " (Mono)", "");
    ReplaceAll(shortName, " (Dual)", " Dual");
    ReplaceAll(shortName, "(Stereo)", "");
    ReplaceAll(shortName, "(Mono)", "");
    ReplaceAll(shortName, "(Dual)", " Dual");
    return Abbreviate(full, 31) + "\n" + Abbreviate(shortName, 16) + "\n" + Abbreviate(shortName, 12) + "\n" +
           Abbreviate(shortName, 8) + "\n" + Abbreviate(shortName, 4);
}

// An error from any step before AddEffect returns at once, so the collection never receives a
// partly described effect.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    if (!collection)
        return AAX_ERROR_NULL_OBJECT;
    // Owns the acquired feature object until the function returns. Its properties are not read;
    // having it at all is what tells DescribeEffect that the host knows the stem feature.
    std::unique_ptr<AAX_IFeatureInfo> stemFeature;
    if (AAX_IDescriptionHost* host = collection->DescriptionHost())
    {
        AAX_IFeatureInfo* feature = nullptr;
        if (host->AcquireFeatureProperties(AAXATTR_ClientFeature_StemFormat, &feature) == AAX_SUCCESS)
            stemFeature.reset(feature);
    }
    AAX_IEffectDescriptor* effect = collection->NewDescriptor();
    if (!effect)
        return AAX_ERROR_NULL_OBJECT;
    // A core is built (and dropped) only when the product cannot give its layouts without
    // one: building the mixer costs more than the rest of the module's start.
    std::unique_ptr<Velmo::Audio::DSP::IFilter> core;
    // When a core is built, `info` points into it, so the core has to live until DescribeEffect
    // has returned.
    const IProcessInfo* info = GetPluginProcessInfo();
    if (!info)
    {
        core.reset(CreatePluginCore());
        if (!core)
            return AAX_ERROR_NULL_OBJECT;
        info = &core->GetProcessInfo();
    }
    const auto& product = *GetPluginProductInfo();
    effect->AddCategory(GetCategoryForFilterType(product.GetCategory()));
    AAX_Result result = DescribeEffect(*effect, *info, stemFeature != nullptr);
    // From here on `info` may point to a destroyed core and must not be used.
    core.reset();
    if (result != AAX_SUCCESS)
        return result;
    // The module's file name is part of the identifier, so renaming the module file changes the
    // effect's identifier for the host.
    const std::string id = std::string(GetBundlePrefix()) + "." + ModuleFileName();
    result = collection->AddEffect(id.c_str(), effect);
    if (result != AAX_SUCCESS)
        return result;
    collection->SetManufacturerName(product.GetVendor());
    for (const std::string& line : SplitLines(MakeNameList(product)))
        collection->AddPackageName(line.c_str());
    collection->SetPackageVersion(1);
    return AAX_SUCCESS;
}

// The host passes a range of pointers, one per instance, each leading to that instance's array of
// field pointers. An empty or reversed range is ignored.
void AAXPluginAlgorithmCallback(void* const instancesBegin[], const void* instancesEnd)
{
    if (!instancesBegin || !instancesEnd)
        return;
    const auto* begin = reinterpret_cast<const char*>(instancesBegin);
    const auto* end = static_cast<const char*>(instancesEnd);
    if (end <= begin)
        return;
    // The end arrives as an untyped address, so the count is worked out in bytes and rounded up:
    // with 8-byte pointers, 16 bytes give 2 instances and 20 bytes would give 3.
    const size_t count = (size_t(end - begin) + sizeof(void*) - 1) / sizeof(void*);
    for (size_t i = 0; i < count; ++i)
    {
        auto* const* fields = static_cast<void* const*>(instancesBegin[i]);
        if (!fields || !fields[AAX_FieldAlgorithm])
            continue;
        CAAXPluginAlgo* algo = nullptr;
        // The field points to the port's bytes, not to the object itself. memcpy reads the stored
        // pointer without assuming the alignment or type of that memory, and a port that holds
        // zero gives null and is skipped.
        std::memcpy(&algo, fields[AAX_FieldAlgorithm], sizeof(algo));
        if (algo)
            algo->ProcessBlock(fields);
    }
}

} // namespace VelmoExt::AAXPlugin
