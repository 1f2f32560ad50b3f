/*
 * Presents a controller's parameters as host parameters in plain units, while the controller
 * itself works with normalized values from 0 to 1. The collection owns one atomic value slot and
 * one entry per parameter index. A change made off the update thread goes into the slot and raises
 * a flag, and ApplyPending later hands it to the controller. An edit depth on each entry separates
 * the host's own changes from edits the plug-in starts, so that one change is not announced twice.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3HostParamsAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"
#include "Velmo/Core/CLocale.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

char* NewText(const std::string& text)
{
    // Allocated with new[], so whoever receives the text must free it with delete[], as
    // GetValueAsText does.
    char* result = new char[text.size() + 1];
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

} // namespace

// ----- position mapper and descriptor -----

double CVST3HostParamAdapter::CVST3PositionMapper::ValueToPosition(double plain) const
{
    // The controller is null once the parameter has been released; conversions then give 0 instead
    // of calling the plug-in.
    IEditController* controller = param.controller;
    return controller ? controller->plainParamToNormalized(param.id, plain) : 0.0;
}

double CVST3HostParamAdapter::CVST3PositionMapper::PositionToValue(double position) const
{
    IEditController* controller = param.controller;
    return controller ? controller->normalizedParamToPlain(param.id, position) : 0.0;
}

int CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetType() const
{
    // One step means two states and gives 0, more steps give 1, and a continuous parameter (step
    // count 0) gives 2.
    if (param.stepCount == 1)
        return 0;
    return param.stepCount >= 2 ? 1 : 2;
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetMin() const
{
    return param.controller ? param.controller->normalizedParamToPlain(param.id, 0.0) : 0.0;
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetDefault() const
{
    return param.controller ? param.controller->normalizedParamToPlain(param.id, param.defaultNormalized) : 0.0;
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetMax() const
{
    return param.controller ? param.controller->normalizedParamToPlain(param.id, 1.0) : 0.0;
}

void CVST3HostParamAdapter::CVST3ParamInfoAdapter::ValueToText(double plain, char** text) const
{
    IEditController* controller = param.controller;
    // Even without a controller the caller gets an allocated string, so it can free the result in
    // the same way.
    if (!controller)
    {
        *text = NewText("");
        return;
    }
    String128 buffer{};
    if (controller->getParamStringByValue(param.id, controller->plainParamToNormalized(param.id, plain), buffer) ==
        kResultOk)
    {
        *text = NewText(TextFromUtf16(buffer, 128));
        return;
    }
    char printed[64];
    // With the C locale the decimal separator is a point, whatever the user's locale. Only
    // continuous parameters get decimals: 2.5 prints as 2.50.
    CoreUtilities::CScopedCLocale locale;
    std::snprintf(printed, sizeof printed, GetType() == 2 ? "%.2f" : "%.0f", plain);
    *text = NewText(printed);
}

bool CVST3HostParamAdapter::CVST3ParamInfoAdapter::TextToValue(const char* text, double* plain) const
{
    IEditController* controller = param.controller;
    if (!controller || !text || !plain)
        return false;
    // The controller's method takes a non-const string, hence the local copy.
    std::u16string wide = TextToUtf16(text);
    ParamValue normalized = 0.0;
    if (controller->getParamValueByString(param.id, wide.data(), normalized) != kResultOk)
        return false;
    *plain = controller->normalizedParamToPlain(param.id, normalized);
    return true;
}

// ----- one parameter -----

CVST3HostParamAdapter::CVST3HostParamAdapter(IEditController* controller, int index, std::atomic<double>* valueSlot)
    : index(index), controller(controller), valueSlot(valueSlot), info(*this)
{
    // If the description cannot be read, the entry still exists, so list positions keep matching
    // the controller's indices.
    ParameterInfo parameter{};
    if (controller && controller->getParameterInfo(index, parameter) == kResultOk)
    {
        id = parameter.id;
        title = TextFromUtf16(parameter.title, 128);
        units = TextFromUtf16(parameter.units, 128);
        stepCount = parameter.stepCount;
        defaultNormalized = parameter.defaultNormalizedValue;
    }
}

double CVST3HostParamAdapter::GetValue() const
{
    return controller ? controller->normalizedParamToPlain(id, controller->getParamNormalized(id)) : 0.0;
}

// Callers check the controller first. The slot is written before the flag is raised, so that
// ApplyPending finds the new value when it sees the flag. The raised depth keeps NotifyPluginEdit
// silent if the plug-in answers setParamNormalized with an edit of its own.
void CVST3HostParamAdapter::Forward(double normalized)
{
    if (valueSlot)
        valueSlot->store(normalized, std::memory_order_relaxed);
    ++editDepth;
    if (!notifier || notifier->IsUpdateThread())
    {
        // The direct call replaces an update that was still waiting.
        pending.exchange(0);
        controller->setParamNormalized(id, normalized);
    }
    else
    {
        pending.exchange(1);
        notifier->RequestUpdate();
    }
    --editDepth;
}

void CVST3HostParamAdapter::SetValue(double plain)
{
    if (!controller)
        return;
    const double normalized = controller->plainParamToNormalized(id, plain);
    if (normalized == controller->getParamNormalized(id))
        return;
    // Read before Forward changes the depth. A call nested in another change leaves the
    // announcement to the outer one.
    const bool outermost = editDepth.load() == 0;
    Forward(normalized);
    if (outermost)
        valueChanged.Notify();
}

// Takes a plain value despite its name. Unlike SetValue, it forwards an unchanged value too and
// does not notify listeners.
void CVST3HostParamAdapter::SetNormalized(double plain)
{
    if (!controller)
        return;
    Forward(controller->plainParamToNormalized(id, plain));
}

void CVST3HostParamAdapter::SetFromProcessor(double normalized)
{
    if (!controller)
        return;
    // With no notifier set, the calling thread counts as the update thread.
    if (!notifier || notifier->IsUpdateThread())
    {
        SetValue(controller->normalizedParamToPlain(id, normalized));
        return;
    }
    // A value equal to the slot's needs no new request. Otherwise both flags are raised, so the
    // controller and the listeners are updated later on the update thread.
    if (!valueSlot || valueSlot->load(std::memory_order_relaxed) == normalized)
        return;
    valueSlot->store(normalized, std::memory_order_relaxed);
    pending.exchange(1);
    notifyPending.exchange(1);
    notifier->RequestUpdate();
}

void CVST3HostParamAdapter::ApplyPending()
{
    if (!controller || !valueSlot)
        return;
    // The flag is cleared before the slot is read, so a write that arrives in between raises it
    // again and is not lost. Only the latest value is passed on: 0.2 followed by 0.7 sends just
    // 0.7.
    if (pending.exchange(0) == 1)
    {
        ++editDepth;
        controller->setParamNormalized(id, valueSlot->load(std::memory_order_relaxed));
        --editDepth;
    }
    if (notifyPending.exchange(0) == 1)
        valueChanged.Notify();
}

void CVST3HostParamAdapter::NotifyPluginEdit()
{
    // The depth was 0 only if no host change is under way. It stays raised during the
    // notification, so a listener that calls SetValue does not set off another one.
    if (editDepth.fetch_add(1) == 0)
        valueChanged.Notify();
    --editDepth;
}

void CVST3HostParamAdapter::BeginCapture()
{
    // The exchange lets only the first of several begins through; EndCapture likewise ignores an
    // end without a begin.
    if (captured.exchange(1) == 0)
        captureBegin.Notify();
}

void CVST3HostParamAdapter::EndCapture()
{
    if (captured.exchange(0) == 1)
        captureEnd.Notify();
}

char* CVST3HostParamAdapter::GetValueAsText() const
{
    char* text = nullptr;
    info.ValueToText(GetValue(), &text);
    if (!text || units.empty())
        return text;
    const std::string joined = std::string(text) + " " + units;
    delete[] text;
    return NewText(joined);
}

void CVST3HostParamAdapter::SetValueFromText(const char* text)
{
    double plain = 0.0;
    if (!info.TextToValue(text, &plain))
        return;
    // A controller may map 0 to the larger plain value, and std::clamp needs ordered bounds: with
    // ends 10 and 0, a typed 12 becomes 10.
    const double low = info.GetMin();
    const double high = info.GetMax();
    SetValue(std::clamp(plain, std::min(low, high), std::max(low, high)));
}

void CVST3HostParamAdapter::Release()
{
    // The entry may outlive the controller; the null checks in the other methods then make it
    // inert.
    valueSlot = nullptr;
    controller = nullptr;
    notifier = nullptr;
}

// ----- the collection -----

CVST3HostParamsAdapter::CVST3HostParamsAdapter(IEditController* source)
{
    controller.Share(source);
    const int count = source ? std::max(0, int(source->getParameterCount())) : 0;
    values.reset(new std::atomic<double>[size_t(count)]);
    // ParamID(-1) marks an index whose description could not be read; such an index keeps its
    // place with value 0.
    ids.assign(size_t(count), ParamID(-1));
    int lastAutomatable = -1;
    for (int i = 0; i < count; ++i)
    {
        values[size_t(i)].store(0.0);
        ParameterInfo info{};
        if (source->getParameterInfo(i, info) != kResultOk)
            continue;
        if (info.flags & ParameterInfo::kCanAutomate)
        {
            automatable[info.id] = i;
            lastAutomatable = i;
        }
        all[info.id] = i;
        ids[size_t(i)] = info.id;
        values[size_t(i)].store(source->getParamNormalized(info.id));
    }
    // Counts up to the last automatable index, gaps included: with 0, 1 and 4 automatable, the
    // result is 5.
    exposed = lastAutomatable + 1;
    // Entries hold pointers into the value array, so it must keep its size and place while they
    // are in use.
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(std::make_unique<CVST3HostParamAdapter>(source, i, &values[size_t(i)]));
}

CVST3HostParamsAdapter::~CVST3HostParamsAdapter() { Release(); }

CVST3HostParamAdapter* CVST3HostParamsAdapter::Find(int index) const
{
    return index >= 0 && index < int(entries.size()) ? entries[size_t(index)].get() : nullptr;
}

void CVST3HostParamsAdapter::SetNotifier(Plugin::IThreadUpdateNotifier* notifier)
{
    for (auto& entry : entries)
        entry->SetNotifier(notifier);
}

int CVST3HostParamsAdapter::IndexOfAutomatable(ParamID id) const
{
    auto found = automatable.find(id);
    return found == automatable.end() ? -1 : found->second;
}

int CVST3HostParamsAdapter::IndexOf(ParamID id) const
{
    auto found = all.find(id);
    return found == all.end() ? -1 : found->second;
}

void CVST3HostParamsAdapter::OnPerformEdit(ParamID id, double normalized)
{
    const int index = IndexOf(id);
    if (index < 0)
        return;
    // Stored for hidden parameters as well; only automatable ones go on to notify listeners.
    values[size_t(index)].store(normalized, std::memory_order_relaxed);
    const int exposedIndex = IndexOfAutomatable(id);
    if (exposedIndex >= 0)
        entries[size_t(exposedIndex)]->NotifyPluginEdit();
}

void CVST3HostParamsAdapter::ApplyPending()
{
    for (auto& entry : entries)
        entry->ApplyPending();
}

void CVST3HostParamsAdapter::Release()
{
    // Entries hold the controller as a plain pointer, so they must drop it before the collection
    // gives up its reference.
    for (auto& entry : entries)
        entry->Release();
    controller.Reset();
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
