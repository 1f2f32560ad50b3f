/*
 * Presents a chain of filters as one filter. AddFilter appends an item; the Map functions then
 * publish that item's inputs and outputs in the aggregate's own lists and record which entry
 * belongs to which item. Init hands each filter a configuration of its own, UpdateInputs
 * translates the aggregate's inputs item by item through one shared scratch set, and
 * UpdateOutputParams and UpdateOutputObjects gather results back through the output maps. Many Map
 * functions act on the item added last, so an item has to be mapped before the next one is added.
 * Copying requires the lists to be pointed at the new items' filters.
 */
#include "Velmo/Audio/DSP/AggregateFilter.h"

#include <algorithm>
#include <string>

#include "Velmo/Audio/DSP/AggregateFilterEntries.h"
#include "Velmo/Audio/DSP/FilterInputsCount.h"
#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::Audio::DSP
{

using namespace DataModel::Objects;
using AggregateFilterEntries::AppendCopy;
using AggregateFilterEntries::SetMapEntry;

namespace
{

// Names offered by several factories, one factory after the other.
class CNamesChainIterator : public Containers::IConstValueIterator<const char*>
{
public:
    using Part = Containers::IConstValueIterator<const char*>;

    // Begin rewinds the parts as well, so they may arrive at any position.
    explicit CNamesChainIterator(std::vector<std::unique_ptr<Part>> parts) : parts(std::move(parts)) { Begin(); }

    bool IsAtEnd() const override { return current >= parts.size(); }
    // Moves past the last part without touching the parts; Begin makes the iterator usable again.
    void Stop() override { current = parts.size(); }
    void Begin() override
    {
        current = 0;
        for (auto& part : parts)
            part->Begin();
        SkipEnded();
    }
    void Next() override
    {
        if (IsAtEnd())
            return;
        parts[current]->Next();
        SkipEnded();
    }
    // Valid only while IsAtEnd is false, since current must name an existing part.
    const char* GetValue() const override { return parts[current]->GetValue(); }

private:
    // Restores the rule the other methods rely on: current names a part that still has a value, or
    // equals the number of parts. With parts of 2, 0 and 1 names, the step after the second name
    // takes current from 0 to 2, past the empty part.
    void SkipEnded()
    {
        while (current < parts.size() && parts[current]->IsAtEnd())
            ++current;
    }

    std::vector<std::unique_ptr<Part>> parts;
    size_t current = 0;
};

// Metadata made of several owned factories asked in order: the first that knows a name
// answers for it.
class CNamedObjectsFactoryAggregate : public Runtime::IClonableNamedObjectsFactory
{
public:
    CNamedObjectsFactoryAggregate() = default;
    CNamedObjectsFactoryAggregate(const CNamedObjectsFactoryAggregate& source)
    {
        // The factories are held by unique_ptr, so a copy needs clones of its own; their order,
        // which decides who answers first, is kept.
        for (const auto& factory : source.factories)
            factories.emplace_back(factory->Clone());
    }
    CNamedObjectsFactoryAggregate& operator=(const CNamedObjectsFactoryAggregate&) = delete;

    // Takes ownership of the factory and ignores null. The order of the calls is the order of
    // precedence in CreateObject.
    void Add(Runtime::IClonableNamedObjectsFactory* factory)
    {
        if (factory)
            factories.emplace_back(factory);
    }

    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* clientInvoker) const override
    {
        // A null result is read as "name not known here", and the next factory is asked.
        for (const auto& factory : factories)
            if (void* object = factory->CreateObject(name, interfaceId, clientInvoker))
                return object;
        return nullptr;
    }
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        // No record is kept of which factory made an object, so they are asked in turn until one
        // accepts it. False means that none did.
        for (const auto& factory : factories)
            if (factory->DestroyObject(object, interfaceId))
                return true;
        return false;
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        // A name known to several factories is listed once for each of them, although CreateObject
        // would use the first. Factories that give no iterator are skipped.
        std::vector<std::unique_ptr<CNamesChainIterator::Part>> parts;
        for (const auto& factory : factories)
            if (auto* part = factory->CreateNamesIterator())
                parts.emplace_back(part);
        return new CNamesChainIterator(std::move(parts));
    }
    IClonableNamedObjectsFactory* Clone() const override { return new CNamedObjectsFactoryAggregate(*this); }

private:
    std::vector<std::unique_ptr<Runtime::IClonableNamedObjectsFactory>> factories;
};

// Null parts count as empty: "in_", "gain" and a null suffix give "in_gain".
std::string ComposeName(const char* prefix, const char* name, const char* suffix)
{
    std::string composed = prefix ? prefix : "";
    composed += name ? name : "";
    if (suffix)
        composed += suffix;
    return composed;
}

// Sets the aggregate's flag and clears the item's when the item's flag is set.
void MoveFlag(Containers::IVector<Core::IDirty>& itemFlags, int itemIndex, CAggregateFilter::FlagCollection& flags,
              int index)
{
    // An index without a flag is ignored, so an item may offer fewer flags than descriptors.
    if (itemIndex < 0 || itemIndex >= itemFlags.GetCount())
        return;
    Core::IDirty* flag = itemFlags.GetAt(itemIndex);
    if (!flag || !flag->IsDirty())
        return;
    flags[index].SetDirty();
    flag->ClearDirty();
}

// Appends an entry: the item's own descriptor, or a copy of the given one.
template <class C, class I>
int AppendEntry(TConstVectorMapper<I>& list, TDynamicCollection<C, I>& own, const Containers::IConstVector<I>& itemList,
                int item, int index, const I* descriptor)
{
    // The last argument of Add tells the two origins apart: an item's number for a descriptor that
    // lives in that item's filter, -1 for a copy kept in the aggregate's own collection. The
    // result is the new entry's index in the aggregate's list.
    if (!descriptor)
        return list.Add(&itemList, index, item);
    return list.Add(&own, AppendCopy(own, *descriptor), -1);
}

template <class T>
const T* ValueAt(const Containers::IConstValueVector<const T&>& values, int index)
{
    // Gives the address of the object inside the filter's collection, not a copy, so the pointer
    // is good only as long as the filter keeps that object in place. An index out of range gives
    // null.
    return index >= 0 && index < values.GetCount() ? &values.GetValue(index) : nullptr;
}

// Grows one kind of a property set to at least `count` entries.
void GrowKind(CFilterProperties& properties, int kind, int count)
{
    // The number of flags stands for the size of the kind, so values and flags must be resized
    // together, as below. Sets grow here and do not shrink.
    if (properties.dirtyFlags[kind].GetCount() >= count)
        return;
    switch (kind)
    {
    case FilterObjectParams:
        properties.paramValues.SetSize(count);
        break;
    case FilterObjectStrings:
        properties.stringValues.Resize(count);
        break;
    case FilterObjectCurves:
        properties.curves.Resize(count);
        break;
    case FilterObjectSurfaces:
        properties.surfaces.Resize(count);
        break;
    default:
        properties.customPropertyValues.Resize(count);
        break;
    }
    properties.dirtyFlags[kind].Resize(count);
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CAggregateFilter::CAggregateFilter(int reservedItems)
{
    // A negative count is taken as 0; converted to size_t it would become an enormous reservation.
    items.reserve(size_t(std::max(reservedItems, 0)));
}

// The copied descriptor lists and value pointers still refer to the source's filters until the
// body has built the new items and repointed them. The sample rate is not among the copied
// members; Init sets it.
CAggregateFilter::CAggregateFilter(const CAggregateFilter& source)
    : scratchInputs(source.scratchInputs),
      bypassed(source.bypassed),
      bypassFadeTime(source.bypassFadeTime),
      ownParams(source.ownParams),
      ownStrings(source.ownStrings),
      ownCurves(source.ownCurves),
      ownSurfaces(source.ownSurfaces),
      ownCustomProperties(source.ownCustomProperties),
      processInfo(source.processInfo),
      automaticIO(source.automaticIO),
      currentIOConfigurationIndex(source.currentIOConfigurationIndex),
      productInfo(source.productInfo),
      inputParams(source.inputParams),
      inputStrings(source.inputStrings),
      inputCurves(source.inputCurves),
      inputSurfaces(source.inputSurfaces),
      inputCustomProperties(source.inputCustomProperties),
      outputParams(source.outputParams),
      outputParamMap(source.outputParamMap),
      secondaryOutputParams(source.secondaryOutputParams),
      secondaryOutputParamMap(source.secondaryOutputParamMap),
      outputStrings(source.outputStrings),
      outputStringMap(source.outputStringMap),
      outputCurves(source.outputCurves),
      outputCurveMap(source.outputCurveMap),
      outputSurfaces(source.outputSurfaces),
      outputSurfaceMap(source.outputSurfaceMap),
      outputCustomProperties(source.outputCustomProperties),
      outputCustomPropertyMap(source.outputCustomPropertyMap),
      secondaryOutputParamValues(source.secondaryOutputParamValues),
      outputParamValues(source.outputParamValues),
      outputStringValues(source.outputStringValues),
      outputCurveValues(source.outputCurveValues),
      outputSurfaceValues(source.outputSurfaceValues),
      outputCustomPropertyValues(source.outputCustomPropertyValues),
      outputStringFlags(source.outputStringFlags),
      outputCurveFlags(source.outputCurveFlags),
      outputSurfaceFlags(source.outputSurfaceFlags),
      outputCustomPropertyFlags(source.outputCustomPropertyFlags),
      inputChannels(source.inputChannels),
      outputChannels(source.outputChannels)
{
    items.reserve(source.items.capacity());
    for (const auto& sourceItem : source.items)
    {
        items.push_back(std::make_unique<CFilterItem>());
        *items.back() = *sourceItem;
        // scratchVariations is not copied in the list above, so its two ends are grown again from
        // the filters of the new items.
        if (IFilter* filter = items.back()->GetFilter())
            GrowScratchSets(*filter);
    }
    // The items must exist before this point, because entries are resolved by item number.
    // Afterwards the object values are looked up again in the new filters. Flags are not moved:
    // the aggregate's were copied from the source, and those on the items wait for the next
    // UpdateOutputObjects.
    RepointLists();
    RefreshObjectValues(false);
}

CAggregateFilter::~CAggregateFilter()
{
    // Removes the items from the last to the first. The order in which a vector destroys its
    // elements is not something to rely on, so it is spelled out.
    while (!items.empty())
        items.pop_back();
}

void CAggregateFilter::RepointLists()
{
    // Turns the item number stored with an entry into that item's filter, or null when the number
    // is out of range or the item is empty. Each call below pairs one list with the matching list
    // of the filter and with the aggregate's own collection, which holds the descriptors that were
    // copied under another name.
    auto filterOf = [this](int item) -> const IFilter* {
        return item >= 0 && item < int(items.size()) ? items[size_t(item)]->GetFilter() : nullptr;
    };
    inputParams.Repoint([&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetInputParamInfos() : nullptr; },
                        &ownParams);
    inputStrings.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetInputStringInfos() : nullptr; }, &ownStrings);
    inputCurves.Repoint([&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetInputCurveInfos() : nullptr; },
                        &ownCurves);
    inputSurfaces.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetInputSurfaceInfos() : nullptr; }, &ownSurfaces);
    inputCustomProperties.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetInputCustomPropertyInfos() : nullptr; },
        &ownCustomProperties);
    outputParams.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetOutputParamInfos() : nullptr; }, &ownParams);
    secondaryOutputParams.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetSecondaryOutputParamInfos() : nullptr; },
        &ownParams);
    outputStrings.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetOutputStringInfos() : nullptr; }, &ownStrings);
    outputCurves.Repoint([&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetOutputCurveInfos() : nullptr; },
                         &ownCurves);
    outputSurfaces.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetOutputSurfaceInfos() : nullptr; },
        &ownSurfaces);
    outputCustomProperties.Repoint(
        [&](int k) { const IFilter* f = filterOf(k); return f ? &f->GetOutputCustomPropertyInfos() : nullptr; },
        &ownCustomProperties);
}

void CAggregateFilter::RefreshObjectValues(bool moveFlags)
{
    // Finds the filter that feeds an output entry. When there is none, the loops below skip the
    // entry, which keeps the value it had.
    auto fed = [this](const MappedFilterItem& entry) -> IFilter* {
        return entry.item >= 0 && entry.item < int(items.size()) ? items[size_t(entry.item)]->GetFilter() : nullptr;
    };
    // The map and the values should have the same length; the smaller one is taken so that neither
    // is read past its end.
    const int strings = std::min(int(outputStringMap.size()), outputStringValues.GetCount());
    for (int i = 0; i < strings; ++i)
        if (IFilter* filter = fed(outputStringMap[size_t(i)]))
        {
            const int index = outputStringMap[size_t(i)].index;
            const OutputStringValues& values = filter->GetOutputStringValues();
            // The text pointer is taken over as it is, so it has to be fetched again whenever the
            // filter may have replaced its text. An index the filter does not offer becomes null.
            outputStringValues.texts[size_t(i)] = index >= 0 && index < values.GetCount() ? values.GetValue(index) : nullptr;
            if (moveFlags)
                MoveFlag(filter->GetOutputStringDirtyFlags(), index, outputStringFlags, i);
        }
    const int curves = std::min(int(outputCurveMap.size()), outputCurveValues.GetCount());
    for (int i = 0; i < curves; ++i)
        if (IFilter* filter = fed(outputCurveMap[size_t(i)]))
        {
            const int index = outputCurveMap[size_t(i)].index;
            outputCurveValues.pointers[size_t(i)] = ValueAt(filter->GetOutputCurves(), index);
            if (moveFlags)
                MoveFlag(filter->GetOutputCurveDirtyFlags(), index, outputCurveFlags, i);
        }
    const int surfaces = std::min(int(outputSurfaceMap.size()), outputSurfaceValues.GetCount());
    for (int i = 0; i < surfaces; ++i)
        if (IFilter* filter = fed(outputSurfaceMap[size_t(i)]))
        {
            const int index = outputSurfaceMap[size_t(i)].index;
            outputSurfaceValues.pointers[size_t(i)] = ValueAt(filter->GetOutputSurfaces(), index);
            if (moveFlags)
                MoveFlag(filter->GetOutputSurfaceDirtyFlags(), index, outputSurfaceFlags, i);
        }
    const int custom = std::min(int(outputCustomPropertyMap.size()), outputCustomPropertyValues.GetCount());
    for (int i = 0; i < custom; ++i)
        if (IFilter* filter = fed(outputCustomPropertyMap[size_t(i)]))
        {
            const int index = outputCustomPropertyMap[size_t(i)].index;
            outputCustomPropertyValues.pointers[size_t(i)] = ValueAt(filter->GetOutputCustomPropertyValues(), index);
            // As for the other kinds, the flag leaves the filter when the aggregate takes it over,
            // so one change is not reported again at the next refresh.
            if (moveFlags)
                MoveFlag(filter->GetOutputCustomPropertyDirtyFlags(), index, outputCustomPropertyFlags, i);
        }
}

void CAggregateFilter::SetProductInfo(const IConstFilterProductInfo& info) { productInfo.CopyFrom(info); }

void CAggregateFilter::SetProcessInfo(const IProcessInfo& info)
{
    processInfo = CProcessInfo(info);
    // A configuration set explicitly is final: filters added later no longer widen it.
    automaticIO = false;
}

void CAggregateFilter::GrowScratchSets(const IFilter& filter)
{
    // One scratch set serves all items in turn, so each kind has to fit the item with the most
    // inputs. The two ends of the variations grow with it.
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
    {
        const int n = GetFilterInputsCount(filter, kind);
        GrowKind(scratchInputs, kind, n);
        GrowKind(scratchVariations.GetStart(), kind, n);
        GrowKind(scratchVariations.GetEnd(), kind, n);
    }
}

void CAggregateFilter::WidenMainConfiguration(const IFilter& filter)
{
    const IProcessInfo& info = filter.GetProcessInfo();
    // Each side takes the larger count and does not get narrower: a main configuration of 2 inputs
    // and 2 outputs meeting a filter with 1 and 6 becomes 2 and 6.
    const int inputs = std::max(processInfo.inputs.GetCount(), info.GetInputs().GetCount());
    const int outputs = std::max(processInfo.outputs.GetCount(), info.GetOutputs().GetCount());
    if (inputs == processInfo.inputs.GetCount() && outputs == processInfo.outputs.GetCount())
        return;
    // Rebuilt rather than resized, so that the default buses cover the new channels.
    std::vector<CInputInfo> inputInfos(processInfo.inputs.items);
    // Channels already described keep their descriptions; the added ones get default ones.
    inputInfos.resize(size_t(inputs));
    std::vector<COutputInfo> outputInfos(processInfo.outputs.items);
    outputInfos.resize(size_t(outputs));
    // Assigns just the configuration part of processInfo; what CProcessInfo holds beyond it stays
    // as it was.
    static_cast<CIOConfiguration&>(processInfo) =
        CIOConfiguration(inputs, outputs, processInfo.GetName(), inputInfos.data(), outputInfos.data());
}

int CAggregateFilter::AddFilter(IFilter* filter, bool owned)
{
    if (!filter)
        return -1;
    // The index is the item's position and serves as its number in the maps, so items must not be
    // reordered once they are mapped.
    const int index = int(items.size());
    items.push_back(std::make_unique<CFilterItem>());
    items.back()->Set(filter, owned);
    GrowScratchSets(*filter);
    if (automaticIO)
        WidenMainConfiguration(*filter);
    return index;
}

void CAggregateFilter::ReserveInputParams(int count)
{
    // Reserves room without adding entries. Copied output parameter descriptors are kept in the
    // same collection, so they use up this room too.
    if (ownParams.GetCount() < count)
        ownParams.items.reserve(size_t(count));
}

void CAggregateFilter::SetInitConfigAdapter(IAudioInitConfig* adapter)
{
    // Applies to the item added last and does nothing while there is none. The pointer is used at
    // each Init, so the adapter must still exist then.
    if (!items.empty())
        items.back()->initConfigAdapter = adapter;
}

// ---------------------------------------------------------------------------------------------
// IFilter

void CAggregateFilter::PrepareItemInitConfig(CFilterInitConfig& config, int itemIndex)
{
    IFilter* filter = GetFilter(itemIndex);
    if (!filter)
        return;
    // Depends on currentIOConfigurationIndex, which Init sets before it calls this. Negative
    // channel counts mean "not given" and are filled from the aggregate's current configuration.
    const IIOConfiguration& current = GetCurrentIOConfiguration();
    if (config.inputsCount < 0)
        config.inputsCount = current.GetInputs().GetCount();
    if (config.outputsCount < 0)
        config.outputsCount = current.GetOutputs().GetCount();
    if (IAudioInitConfig* adapter = items[size_t(itemIndex)]->initConfigAdapter)
    {
        CAudioInitRecord request;
        request.sampleRate = sampleRate;
        request.maxBlockSize = config.maxBlockSize;
        request.inputsCount = config.inputsCount;
        request.outputsCount = config.outputsCount;
        // The adapter sees the filter's own process information and the counts already filled in.
        // The block size and the two channel counts of its answer are used; its sample rate is
        // not.
        const CAudioInitRecord adjusted = adapter->AdjustInitConfig(filter->GetProcessInfo(), request);
        config.maxBlockSize = adjusted.maxBlockSize;
        config.inputsCount = adjusted.inputsCount;
        config.outputsCount = adjusted.outputsCount;
    }
    // Comes last, so that the filter's configuration is looked up with the counts the adapter may
    // have changed.
    ResolveIOConfiguration(filter->GetProcessInfo(), config);
}

void CAggregateFilter::Init(double newSampleRate, const CFilterInitConfig& config)
{
    sampleRate = newSampleRate;
    // Must precede GetCurrentIOConfiguration, which reads this index.
    currentIOConfigurationIndex = config.ioConfigurationIndex;
    const IIOConfiguration& current = GetCurrentIOConfiguration();
    inputChannels = config.inputsCount >= 0 ? config.inputsCount : current.GetInputs().GetCount();
    outputChannels = config.outputsCount >= 0 ? config.outputsCount : current.GetOutputs().GetCount();

    for (int k = 0; k < int(items.size()); ++k)
    {
        CFilterItem& item = *items[size_t(k)];
        item.ownValuesPending = true;
        IFilter* filter = item.GetFilter();
        if (!filter)
            continue;
        CFilterInitConfig itemConfig = config;
        // The aggregate's index refers to its own list of configurations and means nothing in the
        // filter's list, so it is cleared and resolved afresh for this item.
        itemConfig.ioConfigurationIndex = -1;
        PrepareItemInitConfig(itemConfig, k);
        filter->Init(newSampleRate, itemConfig);
        if (item.bypassManager)
        {
            // Follows the filter's Init because the manager is handed that filter; the fade time
            // is set again after the manager's own Init.
            item.bypassManager->Init(filter, newSampleRate, config.maxBlockSize);
            item.bypassManager->SetFadeTime(bypassFadeTime);
        }
        // Read after Init, when the filter's current configuration is settled. It supplies the
        // counts that are still negative in the item's configuration.
        const IIOConfiguration& itemCurrent = filter->GetCurrentIOConfiguration();
        item.inputChannels = itemConfig.inputsCount >= 0 ? itemConfig.inputsCount : itemCurrent.GetInputs().GetCount();
        item.outputChannels =
            itemConfig.outputsCount >= 0 ? itemConfig.outputsCount : itemCurrent.GetOutputs().GetCount();
    }

    // At least one order, and room for the widest item (the scratch set may have been cut to
    // the last item's width by a translation), so that a block's ramps fit without allocating.
    const int orders = std::max(config.rampOrders, 1);
    int widest = 0;
    for (const auto& item : items)
        widest = std::max(widest, int(item->paramMappers.size()));
    // Only parameters get room for ramps as wide as the widest item; the other kinds are prepared
    // with a width of 0.
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
        scratchVariations.GetRampCollection(kind).Prepare(orders, kind == FilterObjectParams ? widest : 0);

    if (config.applyDefaults)
    {
        // Done last because the defaults travel through UpdateInputs like ordinary input, and so
        // need filters that are already initialised. They come from the aggregate's descriptors,
        // so a mapped input described by a copy uses the copy's default.
        CFilterProperties defaults;
        defaults.SetToDefaults(*this);
        UpdateInputs(defaults);
    }
}

void CAggregateFilter::Uninit()
{
    for (auto& item : items)
        if (IFilter* filter = item->GetFilter())
            filter->Uninit();
}

void CAggregateFilter::UpdateInputs(const IConstFilterProperties& inputs)
{
    if (!HasPropertiesVariations(inputs))
        return;
    for (auto& item : items)
    {
        IFilter* filter = item->GetFilter();
        if (!filter)
            continue;
        // A filter is called only when BuildInputs reports something for it.
        if (item->BuildInputs(inputs, scratchInputs))
            filter->UpdateInputs(scratchInputs);
        // Runs even when the filter was not called, so that the objects gathered for one item do
        // not remain in the shared set when the next is built.
        scratchInputs.ReleaseObjects();
    }
    // Reached after all items have been served, and not at all when the inputs carry no variation.
    OnInputsUpdated(inputs);
}

const IIOConfiguration& CAggregateFilter::GetCurrentIOConfiguration() const
{
    return GetIOConfiguration(processInfo, currentIOConfigurationIndex);
}

bool CAggregateFilter::NeedsProcessing(const CFilterProcessContext& context) const
{
    // A context with inputs needs processing without asking the filters. Otherwise outputProduced
    // decides, and after it the first filter that says yes ends the search.
    if (context.inputs)
        return true;
    bool answer = outputProduced;
    for (size_t k = 0; !answer && k < items.size(); ++k)
        if (const IFilter* filter = items[k]->GetFilter())
            answer = filter->NeedsProcessing(context);
    return answer;
}

void CAggregateFilter::ResetDSP()
{
    // The bypass manager is reset besides the filter, as it is a separate object that the filter's
    // ResetDSP does not reach.
    for (auto& item : items)
    {
        if (IFilter* filter = item->GetFilter())
            filter->ResetDSP();
        if (item->bypassManager)
            item->bypassManager->Reset();
    }
}

bool CAggregateFilter::KeepsTailWhenBypassed() const
{
    for (const auto& item : items)
    {
        // Where an item has a bypass manager, the manager answers in place of the filter. One item
        // that keeps a tail is enough for the whole chain.
        if (item->bypassManager)
        {
            if (item->bypassManager->KeepsTailWhenBypassed())
                return true;
        }
        else if (const IFilter* filter = item->GetFilter(); filter && filter->KeepsTailWhenBypassed())
            return true;
    }
    return false;
}

bool CAggregateFilter::PassesMIDIWhenBypassed() const
{
    // The opposite rule to the tail: a single filter that blocks MIDI blocks it for the chain.
    // Without filters the answer is true.
    for (const auto& item : items)
        if (const IFilter* filter = item->GetFilter(); filter && !filter->PassesMIDIWhenBypassed())
            return false;
    return true;
}

void CAggregateFilter::UpdateOutputParams()
{
    // All filters compute their values first; the copying below would otherwise pick up those of
    // the previous round.
    for (auto& item : items)
        if (IFilter* filter = item->GetFilter())
            filter->UpdateOutputParams();
    // The entries of one item follow each other: its values are looked up once per run.
    auto refresh = [this](const std::vector<MappedFilterItem>& map, CDynamicParamsValues& values,
                          const OutputParamValues& (IFilter::*getter)() const) {
        const int count = std::min(int(map.size()), values.GetCount());
        const int itemsCount = int(items.size());
        int sourceItem = -1;
        const OutputParamValues* source = nullptr;
        int sourceCount = 0;
        for (int i = 0; i < count; ++i)
        {
            const MappedFilterItem& entry = map[size_t(i)];
            // Entries for items 0, 0, 0, 1 need two lookups instead of four. The test on i forces
            // the first one even if the first entry's item equals the starting value -1.
            if (entry.item != sourceItem || i == 0)
            {
                sourceItem = entry.item;
                const IFilter* filter =
                    entry.item >= 0 && entry.item < itemsCount ? items[size_t(entry.item)]->GetFilter() : nullptr;
                source = filter ? &(filter->*getter)() : nullptr;
                sourceCount = source ? source->GetCount() : 0;
            }
            // An entry without a filter, or with an index the filter does not offer, keeps its
            // last value.
            if (source && entry.index >= 0 && entry.index < sourceCount)
                values.SetValue(i, source->GetValue(entry.index));
        }
    };
    // The same routine serves both sets of parameters; the member pointer selects which values are
    // read from the filters.
    refresh(outputParamMap, outputParamValues, &IFilter::GetOutputParamValues);
    refresh(secondaryOutputParamMap, secondaryOutputParamValues, &IFilter::GetSecondaryOutputParamValues);
}

void CAggregateFilter::UpdateOutputObjects()
{
    for (auto& item : items)
        if (IFilter* filter = item->GetFilter())
            filter->UpdateOutputObjects();
    // Runs after the filters have renewed their objects, so that the pointers and flags taken over
    // belong to this update.
    RefreshObjectValues(true);
}

// ---------------------------------------------------------------------------------------------
// Mapping

CAggregateFilter::CFilterItem* CAggregateFilter::LastItemWithFilter() const
{
    // The target of the Map functions that take no item number. An empty last item gives null, and
    // they then return -1.
    return !items.empty() && items.back()->GetFilter() ? items.back().get() : nullptr;
}

int CAggregateFilter::MapAllObjects(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    // The order of these calls fixes the order of the entries within each list, so indices stay
    // the same for the same filters. The result belongs to the last kind, and is -1 when the
    // filter has no custom output properties. Input curves and surfaces are not mapped here.
    MapInputParams(prefix, suffix, nullptr);
    MapInputStrings(prefix, suffix);
    MapInputCustomProperties(prefix, suffix);
    MapOutputParams(prefix, suffix);
    MapSecondaryOutputParams(prefix, suffix);
    MapOutputStrings(prefix, suffix);
    MapOutputCurves(prefix, suffix);
    MapOutputSurfaces(prefix, suffix);
    return MapOutputCustomProperties(prefix, suffix);
}

int CAggregateFilter::MapInputParams(const char* prefix, const char* suffix,
                                     const Runtime::IClonableNamedObjectsFactory* metadata)
{
    if (!LastItemWithFilter())
        return -1;
    const int item = int(items.size()) - 1;
    const int count = items.back()->GetFilter()->GetInputParamInfos().GetCount();
    // The index of the last parameter mapped is returned, or -1 for a filter without input
    // parameters.
    int result = -1;
    for (int i = 0; i < count; ++i)
        result = MapItemInputParam(item, i, prefix, suffix, metadata);
    return result;
}

namespace
{
// Runs `map` (index, descriptor) over every object of a list: as is, or as copies under the
// composed name.
template <class C, class I, class Map>
int MapEach(const Containers::IConstVector<I>& list, const char* prefix, const char* suffix, Map map)
{
    int result = -1;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const I* info = list.GetAt(i);
        // Without a prefix and a suffix the filter's own descriptor is used, which the null second
        // argument asks for; no copy is made.
        if (!info || (!prefix && !suffix))
        {
            result = map(i, nullptr);
            continue;
        }
        // The copy lives for this one call, so a mapping function must copy the descriptor it is
        // given, as AppendEntry does.
        C copy;
        copy.CopyFrom(info);
        copy.SetName(ComposeName(prefix, info->GetName(), suffix).c_str());
        result = map(i, &copy);
    }
    return result;
}
} // namespace

int CAggregateFilter::MapInputStrings(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CStringInfo>(items.back()->GetFilter()->GetInputStringInfos(), prefix, suffix,
                                [this](int i, const IConstStringInfo* d) { return MapInputStringAs(i, d); });
}

int CAggregateFilter::MapInputCustomProperties(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    const int item = int(items.size()) - 1;
    // Goes through the variant that takes an item number, whereas the other kinds in this group
    // rely on the last item implicitly; both lead to the same item here.
    return MapEach<CCustomPropertyInfo>(
        items.back()->GetFilter()->GetInputCustomPropertyInfos(), prefix, suffix,
        [this, item](int i, const IConstCustomPropertyInfo* d) { return MapItemInputCustomPropertyAs(item, i, d); });
}

int CAggregateFilter::MapOutputParams(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CParamInfo>(items.back()->GetFilter()->GetOutputParamInfos(), prefix, suffix,
                               [this](int i, const IConstParamInfo* d) { return MapOutputParamAs(i, d); });
}

int CAggregateFilter::MapSecondaryOutputParams(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CParamInfo>(items.back()->GetFilter()->GetSecondaryOutputParamInfos(), prefix, suffix,
                               [this](int i, const IConstParamInfo* d) { return MapSecondaryOutputParamAs(i, d); });
}

int CAggregateFilter::MapOutputStrings(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CStringInfo>(items.back()->GetFilter()->GetOutputStringInfos(), prefix, suffix,
                                [this](int i, const IConstStringInfo* d) { return MapOutputStringAs(i, d); });
}

int CAggregateFilter::MapOutputCurves(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CCurveInfo>(items.back()->GetFilter()->GetOutputCurveInfos(), prefix, suffix,
                               [this](int i, const IConstCurveInfo* d) { return MapOutputCurveAs(i, d); });
}

int CAggregateFilter::MapOutputSurfaces(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CSurfaceInfo>(items.back()->GetFilter()->GetOutputSurfaceInfos(), prefix, suffix,
                                 [this](int i, const IConstSurfaceInfo* d) { return MapOutputSurfaceAs(i, d); });
}

int CAggregateFilter::MapOutputCustomProperties(const char* prefix, const char* suffix)
{
    if (!LastItemWithFilter())
        return -1;
    return MapEach<CCustomPropertyInfo>(
        items.back()->GetFilter()->GetOutputCustomPropertyInfos(), prefix, suffix,
        [this](int i, const IConstCustomPropertyInfo* d) { return MapOutputCustomPropertyAs(i, d); });
}

int CAggregateFilter::MapInputParam(int index, const char* prefix, const char* suffix,
                                    const Runtime::IClonableNamedObjectsFactory* metadata)
{
    // Only an empty chain is caught here; a missing filter or a wrong index is refused by the
    // function called.
    if (items.empty())
        return -1;
    return MapItemInputParam(int(items.size()) - 1, index, prefix, suffix, metadata);
}

int CAggregateFilter::MapInputParamAs(int index, const IConstParamInfo* descriptor)
{
    if (items.empty())
        return -1;
    return MapItemInputParamAs(int(items.size()) - 1, index, descriptor);
}

int CAggregateFilter::MapInputStringAs(int index, const IConstStringInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    // The bound is the number of mappers, since it is the mapper that has to receive the new
    // index.
    if (!item || index < 0 || index >= int(item->stringMappers.size()))
        return -1;
    const int r = AppendEntry(inputStrings, ownStrings, item->GetFilter()->GetInputStringInfos(),
                              int(items.size()) - 1, index, descriptor);
    // Records where in the aggregate's inputs this string comes from. Mapping the same string
    // again redirects it to the new entry, while the old entry stays in the list.
    item->stringMappers[size_t(index)].index = r;
    return r;
}

int CAggregateFilter::MapItemInputParam(int item, int index, const char* prefix, const char* suffix,
                                        const Runtime::IClonableNamedObjectsFactory* metadata)
{
    IFilter* filter = GetFilter(item);
    if (!filter || index < 0 || index >= filter->GetInputParamInfos().GetCount())
        return -1;
    const IConstParamInfo* info = filter->GetInputParamInfos().GetAt(index);
    // With nothing to change, the filter's own descriptor is used. Metadata alone is enough to
    // require a copy.
    if (!info || (!prefix && !suffix && !metadata))
        return MapItemInputParamAs(item, index, nullptr);
    CParamInfo copy;
    copy.CopyFrom(info);
    copy.SetName(ComposeName(prefix, info->GetName(), suffix).c_str());
    if (metadata)
    {
        if (const Runtime::IClonableNamedObjectsFactory* own = info->GetMetadata())
        {
            auto* merged = new CNamedObjectsFactoryAggregate();
            // The given metadata is added first, so its answer wins where both know a name, and
            // the parameter's own still answers for the rest. Clones are needed because the
            // aggregate deletes what it holds.
            merged->Add(metadata->Clone());
            merged->Add(own->Clone());
            copy.TakeMetadata(merged, 1);
        }
        else
            copy.SetMetadata(metadata);
    }
    return MapItemInputParamAs(item, index, &copy);
}

int CAggregateFilter::MapItemInputParamAs(int item, int index, const IConstParamInfo* descriptor)
{
    IFilter* filter = GetFilter(item);
    CFilterItem* target = filter ? items[size_t(item)].get() : nullptr;
    if (!target || index < 0 || index >= int(target->paramMappers.size()))
        return -1;
    const int r = AppendEntry(inputParams, ownParams, filter->GetInputParamInfos(), item, index, descriptor);
    CFilterParamMapper& mapper = target->paramMappers[size_t(index)];
    // A new mapping starts as the identity, with scale 1 and offset 0, which also drops any
    // conversion left from an earlier mapping of this parameter.
    mapper.index = r;
    mapper.scale = 1.0;
    mapper.offset = 0.0;
    return r;
}

int CAggregateFilter::MapItemInputCustomPropertyAs(int item, int index, const IConstCustomPropertyInfo* descriptor)
{
    IFilter* filter = GetFilter(item);
    CFilterItem* target = filter ? items[size_t(item)].get() : nullptr;
    if (!target || index < 0 || index >= int(target->customPropertyMap.size()))
        return -1;
    const int r = AppendEntry(inputCustomProperties, ownCustomProperties, filter->GetInputCustomPropertyInfos(), item,
                              index, descriptor);
    // Custom properties need no scale or offset, so the plain index in the aggregate's list is all
    // that is stored.
    target->customPropertyMap[size_t(index)] = r;
    return r;
}

int CAggregateFilter::MapOutputParamAs(int index, const IConstParamInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetOutputParamInfos().GetCount())
        return -1;
    const int last = int(items.size()) - 1;
    // Taken before the entry is added, this is the index it will get. List, map and values must
    // stay parallel: with 3 outputs mapped, r is 3, map entry 3 names the last item and its
    // output, and the values grow to 4.
    const int r = outputParams.GetCount();
    AppendEntry(outputParams, ownParams, item->GetFilter()->GetOutputParamInfos(), last, index, descriptor);
    SetMapEntry(outputParamMap, r, last, index);
    outputParamValues.SetSize(r + 1);
    return r;
}

int CAggregateFilter::MapSecondaryOutputParamAs(int index, const IConstParamInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetSecondaryOutputParamInfos().GetCount())
        return -1;
    const int last = int(items.size()) - 1;
    const int r = secondaryOutputParams.GetCount();
    AppendEntry(secondaryOutputParams, ownParams, item->GetFilter()->GetSecondaryOutputParamInfos(), last, index,
                descriptor);
    // Secondary outputs have a list, map and values of their own, so their indices count
    // separately from the primary ones; only the collection of copied descriptors is shared.
    SetMapEntry(secondaryOutputParamMap, r, last, index);
    secondaryOutputParamValues.SetSize(r + 1);
    return r;
}

int CAggregateFilter::MapOutputStringAs(int index, const IConstStringInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetOutputStringInfos().GetCount())
        return -1;
    IFilter& filter = *item->GetFilter();
    const int last = int(items.size()) - 1;
    const int r = outputStrings.GetCount();
    AppendEntry(outputStrings, ownStrings, filter.GetOutputStringInfos(), last, index, descriptor);
    SetMapEntry(outputStringMap, r, last, index);
    const OutputStringValues& values = filter.GetOutputStringValues();
    outputStringValues.texts.resize(size_t(r + 1), nullptr);
    // Filled in at once, so that the string can be read before the first UpdateOutputObjects. The
    // filter may have fewer values than descriptors, and null then stands for the missing one.
    outputStringValues.texts[size_t(r)] = index < values.GetCount() ? values.GetValue(index) : nullptr;
    outputStringFlags.Resize(r + 1);
    // A change already pending on the filter moves to the new entry, which must have its flag by
    // now; hence the Resize before it.
    MoveFlag(filter.GetOutputStringDirtyFlags(), index, outputStringFlags, r);
    return r;
}

int CAggregateFilter::MapOutputCurveAs(int index, const IConstCurveInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetOutputCurveInfos().GetCount())
        return -1;
    IFilter& filter = *item->GetFilter();
    const int last = int(items.size()) - 1;
    const int r = outputCurves.GetCount();
    AppendEntry(outputCurves, ownCurves, filter.GetOutputCurveInfos(), last, index, descriptor);
    SetMapEntry(outputCurveMap, r, last, index);
    outputCurveValues.pointers.resize(size_t(r + 1), nullptr);
    // Points at the curve inside the filter. RefreshObjectValues looks it up again at each
    // UpdateOutputObjects, in case the filter has moved it.
    outputCurveValues.pointers[size_t(r)] = ValueAt(filter.GetOutputCurves(), index);
    outputCurveFlags.Resize(r + 1);
    MoveFlag(filter.GetOutputCurveDirtyFlags(), index, outputCurveFlags, r);
    return r;
}

int CAggregateFilter::MapOutputSurfaceAs(int index, const IConstSurfaceInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetOutputSurfaceInfos().GetCount())
        return -1;
    IFilter& filter = *item->GetFilter();
    const int last = int(items.size()) - 1;
    const int r = outputSurfaces.GetCount();
    AppendEntry(outputSurfaces, ownSurfaces, filter.GetOutputSurfaceInfos(), last, index, descriptor);
    // Binds entry r to the item's number rather than to its filter, which is what lets a copied
    // aggregate find the matching filter among its own items.
    SetMapEntry(outputSurfaceMap, r, last, index);
    outputSurfaceValues.pointers.resize(size_t(r + 1), nullptr);
    outputSurfaceValues.pointers[size_t(r)] = ValueAt(filter.GetOutputSurfaces(), index);
    outputSurfaceFlags.Resize(r + 1);
    MoveFlag(filter.GetOutputSurfaceDirtyFlags(), index, outputSurfaceFlags, r);
    return r;
}

int CAggregateFilter::MapOutputCustomPropertyAs(int index, const IConstCustomPropertyInfo* descriptor)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= item->GetFilter()->GetOutputCustomPropertyInfos().GetCount())
        return -1;
    IFilter& filter = *item->GetFilter();
    const int last = int(items.size()) - 1;
    const int r = outputCustomProperties.GetCount();
    AppendEntry(outputCustomProperties, ownCustomProperties, filter.GetOutputCustomPropertyInfos(), last, index,
                descriptor);
    SetMapEntry(outputCustomPropertyMap, r, last, index);
    // The new slot starts as null, and the slots before it keep their pointers; the next line then
    // looks up the current value.
    outputCustomPropertyValues.pointers.resize(size_t(r + 1), nullptr);
    outputCustomPropertyValues.pointers[size_t(r)] = ValueAt(filter.GetOutputCustomPropertyValues(), index);
    outputCustomPropertyFlags.Resize(r + 1);
    MoveFlag(filter.GetOutputCustomPropertyDirtyFlags(), index, outputCustomPropertyFlags, r);
    return r;
}

} // namespace Velmo::Audio::DSP
