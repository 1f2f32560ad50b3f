#pragma once

// A filter made of an ordered list of owned sub-filters (items). It shows chosen inputs and
// outputs of its items as its own (as they are, or as renamed copies), gives each item its
// share of the aggregate's input values and per-block variations, collects the items' output
// values, and can switch each item on and off through a bypass manager driven by an on/off
// parameter of the aggregate. How the items' audio is wired together is left to the derived
// classes (Clone, GetTailSize, GetLatency, Process, ProcessSilence), which run the items
// through the item operations below.
//
// Building (AddFilter, the mapping operations, SetProductInfo, SetProcessInfo) happens on one
// thread before use. Items never move once added: list entries point into their sub-filters'
// descriptor lists. BuildInputs, BuildVariations and the item Process operations run on the
// processing thread and allocate nothing once Init has sized the scratch sets.
//
// Copy policy: derived classes clone through the copy constructor, which clones every
// sub-filter; assignment is deleted.

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioInitConfig.h"
#include "Velmo/Audio/DSP/ConstVectorMapper.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/DynamicParamsValues.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"

namespace Velmo::Audio::DSP
{

// Non-owning pointers seen as values of type const T&. Slots are filled before they are read.
template <class T>
class TPointerValues : public virtual Containers::IConstValueVector<const T&>
{
public:
    int GetCount() const override { return int(pointers.size()); }
    const T& GetValue(int index) const override { return *pointers[size_t(index)]; }

    std::vector<const T*> pointers;
};

// Texts owned elsewhere, seen as values.
class CTextValues : public virtual Containers::IConstValueVector<const char*>
{
public:
    int GetCount() const override { return int(texts.size()); }
    const char* GetValue(int index) const override { return texts[size_t(index)]; }

    std::vector<const char*> texts;
};

class CAggregateFilter : public virtual IFilter
{
public:
    using EnableTest = bool (*)(double value);
    using FlagCollection = TDynamicCollection<Core::CDirty, Core::IDirty>;

    // Where a sub-filter input param takes its value: aggregate value x scale + offset, or the
    // offset alone when no aggregate param feeds it (index -1).
    struct CFilterParamMapper
    {
        int index = -1;
        double scale = 1.0;
        double offset = 0.0;
        // Set by a mapping change; makes the next translation flag the input.
        bool changed = false;
    };

    struct CFilterStringMapper
    {
        int index = -1;
        bool changed = false;
    };

    // Source of an output object: item and index in that item's output list ({-1, -1}: no
    // item feeds it).
    struct MappedFilterItem
    {
        int item = 0;
        int index = 0;
    };

    // One sub-filter with its optional bypass manager and the translation of the aggregate's
    // inputs into its own.
    class CFilterItem
    {
    public:
        CFilterItem() = default;
        CFilterItem(const CFilterItem&) = delete;
        // Copies the mappings and settings; the sub-filter becomes an owned clone of the
        // source's and the bypass manager a copy bound to that clone.
        CFilterItem& operator=(const CFilterItem& source);
        ~CFilterItem();

        // Takes the sub-filter (deleting an owned previous one) and resets the mappers: no
        // input fed by the aggregate, params held at their defaults.
        void Set(IFilter* newFilter, bool owned);

        // Inline: every block of a chain or parallelizer calls it once per item.
        void Process(const CFilterProcessContext& context)
        {
            if (!filter.object)
                return;
            if (bypassManager)
                bypassManager->Process(context);
            else
                filter.object->Process(context);
        }
        // False when the item holds no sub-filter.
        bool ProcessSilence(const CFilterProcessContext& context);

        // The item's share of the aggregate's inputs; true when any target flag is set. Also
        // applies the on/off parameter to the bypass manager.
        bool BuildInputs(const IConstFilterProperties& inputs, CFilterProperties& target);
        // The item's share of a block's variations (start set, end set, param ramps scaled
        // by the mappers); true when anything changed for the item.
        bool BuildVariations(const IConstFilterPropertiesVariations& variations,
                             CFilterPropertiesVariations& target);

        IFilter* GetFilter() const { return filter.object; }
        CFilterBypassManager* GetBypassManager() const { return bypassManager.get(); }
        bool IsBypassed() const { return bypassed; }

        int enableParamIndex = -1;
        std::unique_ptr<CFilterBypassManager> bypassManager;
        std::vector<CFilterParamMapper> paramMappers;
        std::vector<int> customPropertyMap;
        std::vector<CFilterStringMapper> stringMappers;
        bool ownValuesPending = true;
        bool bypassed = false;
        EnableTest enableTest = nullptr;
        IAudioInitConfig* initConfigAdapter = nullptr;
        int inputChannels = 0;
        int outputChannels = 0;
        CFilterProperties ownInputValues;
        Core::TOwnership<IFilter> filter{nullptr, 1};
    };

    explicit CAggregateFilter(int reservedItems);
    CAggregateFilter(const CAggregateFilter& source);
    CAggregateFilter& operator=(const CAggregateFilter&) = delete;
    ~CAggregateFilter() override;

    // Own operations.
    virtual void SetProductInfo(const IConstFilterProductInfo& info);
    // Also stops AddFilter from widening the main configuration.
    virtual void SetProcessInfo(const IProcessInfo& info);
    virtual void PrepareItemInitConfig(CFilterInitConfig& config, int itemIndex);
    // Called at the end of UpdateInputs, after the items received their shares.
    virtual void OnInputsUpdated(const IConstFilterProperties& inputs) {}

    // Building. `filter` must not be null. Returns the new item's index.
    int AddFilter(IFilter* filter, bool owned);
    // Null when index is not an item.
    IFilter* GetFilter(int index) const
    {
        return index >= 0 && index < int(items.size()) ? items[size_t(index)]->GetFilter() : nullptr;
    }
    int GetItemsCount() const { return int(items.size()); }
    CFilterItem& GetItem(int index) { return *items[size_t(index)]; }
    const CFilterItem& GetItem(int index) const { return *items[size_t(index)]; }
    void ReserveInputParams(int count);
    // For the last item; the adapter is not owned.
    void SetInitConfigAdapter(IAudioInitConfig* adapter);

    // Mapping of the last item's objects. Each returns the index of the new (or last) entry
    // in the aggregate's list concerned, -1 when there is no item or it holds no sub-filter.
    // Null prefix, suffix and metadata expose the objects as they are; otherwise as copies
    // named prefix + name + suffix.
    int MapAllObjects(const char* prefix, const char* suffix);
    int MapInputParams(const char* prefix, const char* suffix, const Runtime::IClonableNamedObjectsFactory* metadata);
    int MapInputStrings(const char* prefix, const char* suffix);
    int MapInputCustomProperties(const char* prefix, const char* suffix);
    int MapOutputParams(const char* prefix, const char* suffix);
    int MapSecondaryOutputParams(const char* prefix, const char* suffix);
    int MapOutputStrings(const char* prefix, const char* suffix);
    int MapOutputCurves(const char* prefix, const char* suffix);
    int MapOutputSurfaces(const char* prefix, const char* suffix);
    int MapOutputCustomProperties(const char* prefix, const char* suffix);
    int MapInputParam(int index, const char* prefix, const char* suffix,
                      const Runtime::IClonableNamedObjectsFactory* metadata);
    // A null descriptor exposes the sub-filter's own; otherwise a copy of the given one.
    int MapInputParamAs(int index, const DataModel::Objects::IConstParamInfo* descriptor);
    int MapInputStringAs(int index, const DataModel::Objects::IConstStringInfo* descriptor);
    int MapOutputParamAs(int index, const DataModel::Objects::IConstParamInfo* descriptor);
    int MapSecondaryOutputParamAs(int index, const DataModel::Objects::IConstParamInfo* descriptor);
    int MapOutputStringAs(int index, const DataModel::Objects::IConstStringInfo* descriptor);
    int MapOutputCurveAs(int index, const DataModel::Objects::IConstCurveInfo* descriptor);
    int MapOutputSurfaceAs(int index, const DataModel::Objects::IConstSurfaceInfo* descriptor);
    int MapOutputCustomPropertyAs(int index, const DataModel::Objects::IConstCustomPropertyInfo* descriptor);
    // Holds sub-filter param `index` at `value`; returns the last item's index.
    int SetInputParamConstant(int index, double value);
    // Feeds sub-filter param `index` from aggregate param `aggregateIndex` (several inputs
    // may share one); returns aggregateIndex.
    int MapInputParamTo(int index, int aggregateIndex, double scale, double offset);
    int MapInputStringTo(int index, int aggregateIndex);
    // A new two-state aggregate param ("Off;On") switching the last item; -1 when the item
    // already has one.
    int AddEnableParam(const char* name, bool defaultOn, const Runtime::IClonableNamedObjectsFactory* metadata);
    // Switches the last item by an existing aggregate param; nothing when it has one already.
    void SetEnableParam(int aggregateIndex, EnableTest test);

    // Mapping of any item's objects.
    int MapItemInputParam(int item, int index, const char* prefix, const char* suffix,
                          const Runtime::IClonableNamedObjectsFactory* metadata);
    int MapItemInputParamAs(int item, int index, const DataModel::Objects::IConstParamInfo* descriptor);
    int MapItemInputCustomPropertyAs(int item, int index,
                                     const DataModel::Objects::IConstCustomPropertyInfo* descriptor);
    // Between blocks: a new scale or offset flags the sub-filter param for the next
    // translation. Returns the mapper's aggregate index, -1 for a bad item or index.
    int SetItemParamMapping(int item, int index, double scale, double offset);

    // Objects of the aggregate itself; each returns the new entry's index.
    int AddInputParam(const DataModel::Objects::IConstParamInfo& descriptor);
    int AddInputString(const DataModel::Objects::IConstStringInfo& descriptor);
    int AddInputCustomProperty(const DataModel::Objects::IConstCustomPropertyInfo& descriptor);
    // Its value is set by the derived class in the output values.
    int AddOutputParam(const DataModel::Objects::IConstParamInfo& descriptor);
    // Its value is set by the derived class in the secondary output values.
    int AddSecondaryOutputParam(const DataModel::Objects::IConstParamInfo& descriptor);
    // Shows the descriptor's default function (the caller's object), flagged.
    int AddOutputCurve(const DataModel::Objects::IConstCurveInfo& descriptor);

    // IFilter
    const IConstFilterProductInfo& GetProductInfo() const override { return productInfo; }
    void Init(double sampleRate, const CFilterInitConfig& config) override;
    void Uninit() override;
    const ParamInfos& GetInputParamInfos() const override { return inputParams; }
    const StringInfos& GetInputStringInfos() const override { return inputStrings; }
    const CurveInfos& GetInputCurveInfos() const override { return inputCurves; }
    const SurfaceInfos& GetInputSurfaceInfos() const override { return inputSurfaces; }
    const CustomPropertyInfos& GetInputCustomPropertyInfos() const override { return inputCustomProperties; }
    void UpdateInputs(const IConstFilterProperties& inputs) override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    const IIOConfiguration& GetCurrentIOConfiguration() const override;
    bool NeedsProcessing(const CFilterProcessContext& context) const override;
    void ResetDSP() override;
    bool HandlesBypass() const override { return false; }
    void SetBypass(bool value) override { bypassed = value; }
    bool KeepsTailWhenBypassed() const override;
    bool PassesMIDIWhenBypassed() const override;
    Serialization::ISerializable* GetDSPState() override { return nullptr; }
    void SaveDSPState() override {}
    void RestoreDSPState() override {}
    void* ReservedOperation1() override { return nullptr; }
    void UpdateOutputParams() override;
    void UpdateOutputObjects() override;
    const ParamInfos& GetOutputParamInfos() const override { return outputParams; }
    const OutputParamValues& GetOutputParamValues() const override { return outputParamValues; }
    const ParamInfos& GetSecondaryOutputParamInfos() const override { return secondaryOutputParams; }
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return secondaryOutputParamValues; }
    const StringInfos& GetOutputStringInfos() const override { return outputStrings; }
    const OutputStringValues& GetOutputStringValues() const override { return outputStringValues; }
    DirtyFlags& GetOutputStringDirtyFlags() const override { return outputStringFlags; }
    const CurveInfos& GetOutputCurveInfos() const override { return outputCurves; }
    const OutputCurves& GetOutputCurves() const override { return outputCurveValues; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }
    const SurfaceInfos& GetOutputSurfaceInfos() const override { return outputSurfaces; }
    const OutputSurfaces& GetOutputSurfaces() const override { return outputSurfaceValues; }
    DirtyFlags& GetOutputSurfaceDirtyFlags() const override { return outputSurfaceFlags; }
    const CustomPropertyInfos& GetOutputCustomPropertyInfos() const override { return outputCustomProperties; }
    const OutputCustomPropertyValues& GetOutputCustomPropertyValues() const override
    {
        return outputCustomPropertyValues;
    }
    DirtyFlags& GetOutputCustomPropertyDirtyFlags() const override { return outputCustomPropertyFlags; }
    int ReservedOperation2() const override { return 0; }
    int ReservedOperation3() const override { return -1; }

protected:
    using ParamCollection = TDynamicCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo>;
    using StringCollection = TDynamicCollection<DataModel::Objects::CStringInfo, DataModel::Objects::IConstStringInfo>;
    using CurveCollection = TDynamicCollection<DataModel::Objects::CCurveInfo, DataModel::Objects::IConstCurveInfo>;
    using SurfaceCollection =
        TDynamicCollection<DataModel::Objects::CSurfaceInfo, DataModel::Objects::IConstSurfaceInfo>;
    using CustomPropertyCollection =
        TDynamicCollection<DataModel::Objects::CCustomPropertyInfo, DataModel::Objects::IConstCustomPropertyInfo>;

    // Items are held by pointer so that adding one never moves the others.
    std::vector<std::unique_ptr<CFilterItem>> items;
    CFilterProperties scratchInputs;
    CFilterPropertiesVariations scratchVariations;
    bool bypassed = false;
    double bypassFadeTime = 20.0;
    bool outputProduced = false;

    ParamCollection ownParams;
    StringCollection ownStrings;
    CurveCollection ownCurves;
    SurfaceCollection ownSurfaces;
    CustomPropertyCollection ownCustomProperties;

    CProcessInfo processInfo;
    bool automaticIO = true;
    int currentIOConfigurationIndex = -1;
    CFilterProductInfo productInfo;

    TConstVectorMapper<DataModel::Objects::IConstParamInfo> inputParams;
    TConstVectorMapper<DataModel::Objects::IConstStringInfo> inputStrings;
    TConstVectorMapper<DataModel::Objects::IConstCurveInfo> inputCurves;
    TConstVectorMapper<DataModel::Objects::IConstSurfaceInfo> inputSurfaces;
    TConstVectorMapper<DataModel::Objects::IConstCustomPropertyInfo> inputCustomProperties;
    TConstVectorMapper<DataModel::Objects::IConstParamInfo> outputParams;
    std::vector<MappedFilterItem> outputParamMap;
    TConstVectorMapper<DataModel::Objects::IConstParamInfo> secondaryOutputParams;
    std::vector<MappedFilterItem> secondaryOutputParamMap;
    TConstVectorMapper<DataModel::Objects::IConstStringInfo> outputStrings;
    std::vector<MappedFilterItem> outputStringMap;
    TConstVectorMapper<DataModel::Objects::IConstCurveInfo> outputCurves;
    std::vector<MappedFilterItem> outputCurveMap;
    TConstVectorMapper<DataModel::Objects::IConstSurfaceInfo> outputSurfaces;
    std::vector<MappedFilterItem> outputSurfaceMap;
    TConstVectorMapper<DataModel::Objects::IConstCustomPropertyInfo> outputCustomProperties;
    std::vector<MappedFilterItem> outputCustomPropertyMap;

    CDynamicParamsValues secondaryOutputParamValues;
    CDynamicParamsValues outputParamValues;
    CTextValues outputStringValues;
    TPointerValues<Math::IFunction> outputCurveValues;
    TPointerValues<Math::IBinaryFunction> outputSurfaceValues;
    TPointerValues<DataModel::Objects::IDynamicPropertyValue> outputCustomPropertyValues;
    mutable FlagCollection outputStringFlags;
    mutable FlagCollection outputCurveFlags;
    mutable FlagCollection outputSurfaceFlags;
    mutable FlagCollection outputCustomPropertyFlags;

    int inputChannels = 0;
    int outputChannels = 0;
    double sampleRate = 0.0;

private:
    // The last item when it holds a sub-filter, else null.
    CFilterItem* LastItemWithFilter() const;
    void GrowScratchSets(const IFilter& filter);
    void WidenMainConfiguration(const IFilter& filter);
    void RefreshObjectValues(bool moveFlags);
    void RepointLists();
};

} // namespace Velmo::Audio::DSP
