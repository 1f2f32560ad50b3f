#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"

#include <algorithm>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/GUI/MainThreadInvoker.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// Below this magnitude every sample of a block counts as silence.
constexpr float SilenceThreshold = 1e-10f;
// How often the plug-in thread looks for parameter changes the shadows have still to follow.
constexpr int ParamChangesPeriodMs = 50;
} // namespace

// ---- CAudioPluginFromCore ----

CAudioPluginFromCore::CAudioPluginFromCore(CAudioPluginInternalsBase* owned)
    : CAudioPluginOverInternals(owned), ownedInternals(owned, 1), processor(owned)
{
    if (IPluginGUI* gui = owned->GetPluginGUI())
        editor = std::make_unique<CPluginEditor>(gui);
    if (GUI::CMainThreadInvoker* invoker = owned->GetMainThreadInvoker())
        invoker->AttachToCurrentThread();
}

CAudioPluginFromCore::~CAudioPluginFromCore() { editor.reset(); }

// ---- block events ----

bool CAudioPluginFromCore::CAudioProcessor::CBlockEvents::ReceiveEvent(const MIDI::IConstMIDIEvent& event)
{
    if (count >= MaxBlockMIDIEvents)
        return false;
    events[count++] = MIDI::CMIDIEvent(event);
    return true;
}

bool CAudioPluginFromCore::CAudioProcessor::CBlockEvents::ReceiveEvents(
    const Containers::IConstVector<MIDI::IConstMIDIEvent>& list)
{
    bool all = true;
    for (int i = 0; i < list.GetCount(); ++i)
        all = ReceiveEvent(*list.GetAt(i)) && all;
    return all;
}

// ---- CAudioProcessor: construction and teardown ----

CAudioPluginFromCore::CAudioProcessor::CAudioProcessor(CAudioPluginInternalsBase* owner)
    : CAudioProcessorOverInternals(owner), inputCount(owner->GetInputParamInfos().GetCount()),
      outputCount(owner->GetOutputParamInfos().GetCount()),
      paramsLink(owner->GetInputParamInfos(), owner->GetOutputParamInfos())
{
    const int total = inputCount + outputCount;
    params = paramsLink.GetShadows();
    safeParams = paramsLink.GetParams();
    inputParams.Set(params, 0, inputCount);
    outputParams.Set(params, inputCount, outputCount);
    allParams.Set(params, 0, total);
    safeInputParams.Set(safeParams, 0, inputCount);
    safeOutputParams.Set(safeParams, inputCount, outputCount);

    internals->Connect(&safeInputParams, &safeOutputParams, &onInputChangedCommand, &copyOutputParamValuesCommand);
    internals->LoadDefaultPreset();

    if (total > 0)
        FollowBypassParam(&safeParams[0], true);
    internals->GetIOConfigReinitialisedEvent().AddListener(updateStreamsCommand);
    internals->GetMessageLoopThread()->AddTimer(ParamChangesPeriodMs, &postParamChangesCommand);
}

CAudioPluginFromCore::CAudioProcessor::~CAudioProcessor()
{
    // Waits for a check in progress; a delivery still posted goes with the invoker.
    internals->GetMessageLoopThread()->RemoveTimer(&postParamChangesCommand, false);
    paramsLink.Unlink();
    // Views of the plug-in kept in copies of its "self_plugin" values may outlive it.
    CAudioPluginCoreWrapper::DetachAll(internals);
    StopFollowingBypass();
    internals->GetIOConfigReinitialisedEvent().RemoveListener(updateStreamsCommand);
    internals->Teardown();
}

void CAudioPluginFromCore::CAudioProcessor::PostParamChanges()
{
    paramsLink.RetryRequests();
    if (paramChangesPosted.load(std::memory_order_acquire) || !paramsLink.TakePending())
        return;
    paramChangesPosted.store(true, std::memory_order_release);
    if (!internals->InvokeOnMainThread(deliverParamChangesCommand))
    {
        // No main thread to deliver to yet: the shadows are brought up to date later.
        paramChangesPosted.store(false, std::memory_order_release);
    }
}

void CAudioPluginFromCore::CAudioProcessor::OnParamChangesPosted()
{
    paramChangesPosted.store(false, std::memory_order_release);
    paramsLink.Deliver();
}

// ---- CAudioProcessor: lifecycle ----

void CAudioPluginFromCore::CAudioProcessor::Initialize(double rate, const ProcessingSetup& newSetup)
{
    setup = newSetup;
    setup.applyDefaults = false;
    sampleRate = rate;
    internals->PrepareProcessing(rate, newSetup);

    internals->BeginBlock();
    UpdateStreams();
    RefreshOutputsNow();
    internals->EndBlock(0);
}

void CAudioPluginFromCore::CAudioProcessor::StartProcessing()
{
    if (sampleRate != 0.0 && sampleRate == sampleRate)
    {
        setup.applyDefaults = false;
        internals->PrepareProcessing(sampleRate, setup);
    }
    // Under the processing lock, so that the watchdog's idle step of a stopped plug-in does
    // not refresh the same outputs at the same time. The state of processing is not touched.
    System::CLockableBool& processing = internals->GetProcessingLock();
    processing.Lock();
    RefreshOutputsNow();
    processing.Unlock();
}

void CAudioPluginFromCore::CAudioProcessor::StopProcessing() { internals->UninitializeProcessing(); }

void CAudioPluginFromCore::CAudioProcessor::UpdateState()
{
    // Through the internals' capture step: it saves under the DSP-state lock, and never over
    // a loaded state that the next block has still to restore into the core.
    internals->CaptureDSPState();
}

void CAudioPluginFromCore::CAudioProcessor::RefreshOutputsNow()
{
    internals->GetDSPCore()->UpdateOutputParams();
    CopyOutputParamValues();
    // Outside the audio thread the refresh may wait for the output lock, so it never has to
    // be left pending.
    internals->RefreshOutputObjects(true);
}

void CAudioPluginFromCore::CAudioProcessor::UpdateStreams()
{
    const DSP::IIOConfiguration& io = internals->GetDSPCore()->GetCurrentIOConfiguration();
    const int nIn = io.GetInputs().GetCount();
    const int nOut = io.GetOutputs().GetCount();
    inputMapper.SetSize(nIn);
    outputMapper.SetSize(nOut);
    const int hostOutputs = setup.outputsCount >= 0 ? setup.outputsCount : 0;
    scratchOutputs.Resize(std::max(nOut - hostOutputs, 0));
    if (setup.maxBlockSize >= 0)
        for (int i = 0; i < scratchOutputs.GetCount(); ++i)
            scratchOutputs[i].SetSize(setup.maxBlockSize, false);
}

void CAudioPluginFromCore::CAudioProcessor::CopyOutputParamValues()
{
    const DSP::OutputParamValues& values = internals->GetDSPCore()->GetOutputParamValues();
    const int count = std::min(outputCount, values.GetCount());
    // Inside a block a busy parameter is skipped: every refresh sets all outputs again.
    const bool wait = !CProcessingBlockScope::IsActive();
    for (int i = 0; i < count; ++i)
    {
        SafeParam& param = safeParams[inputCount + i];
        if (wait)
            param.SetValue(values.GetValue(i));
        else
            param.TrySetValue(values.GetValue(i));
    }
}

// ---- CAudioProcessor: parameters ----

void CAudioPluginFromCore::CAudioProcessor::SetParamValue(int index, double value)
{
    if (index < 0 || index >= allParams.GetCount())
        return;
    if (paramsLink.IsMainThread() && !CProcessingBlockScope::IsActive())
        allParams.GetAt(index)->SetValue(value);
    else if (index < inputCount)
    {
        // The shadows belong to the main thread: an input set elsewhere (a mixer's macro, on
        // its audio thread or the watchdog's idle step) goes to the thread-safe parameter,
        // without waiting, and its shadow follows through the delivery.
        paramsLink.Request(index, value);
    }
}

// ---- CAudioProcessor: one block ----

void CAudioPluginFromCore::CAudioProcessor::HandleMIDIInput(
    const Containers::IConstVector<MIDI::IConstMIDIEvent>& events)
{
    const int count = events.GetCount();
    for (int i = 0; i < count; ++i)
        if (const MIDI::IConstMIDIEvent* event = events.GetAt(i))
            internals->ProcessMIDIInputEvent(*event);
    // Only the block's last control change is published.
    internals->PublishLastMIDIMessage();
}

void CAudioPluginFromCore::CAudioProcessor::RefreshOutputs(MIDI::IMIDITarget* midiOut)
{
    CopyOutputParamValues();
    if (!midiOut)
        return;
    const DSP::OutputParamValues& values = internals->GetDSPCore()->GetOutputParamValues();
    const int count = std::min(outputCount, values.GetCount());
    for (int i = 0; i < count; ++i)
        internals->MakeOutputParamMIDIEvent(i, values.GetValue(i), *midiOut);
}

void CAudioPluginFromCore::CAudioProcessor::SilenceOutputs(const ProcessContext& context)
{
    if (!context.outputs)
        return;
    for (int i = 0; i < context.outputs->GetCount(); ++i)
        if (DSP::IAudioStream* stream = context.outputs->GetAt(i))
            stream->SetSilent(true);
}

void CAudioPluginFromCore::CAudioProcessor::Process(const ProcessContext& context)
{
    const CProcessingBlockScope blockScope;
    const int sampleCount = std::max(context.samplesCount, 0);
    internals->BeginBlock();
    paramsLink.RetryRequests();
    DSP::IFilter& core = *internals->GetDSPCore();
    const DSP::IIOConfiguration& io = core.GetCurrentIOConfiguration();
    const int nIn = io.GetInputs().GetCount();
    if (inputMapper.GetCount() != nIn || outputMapper.GetCount() != io.GetOutputs().GetCount())
    {
        // Not initialised for the core's channels: nothing is run.
        SilenceOutputs(context);
        internals->EndBlock(0);
        return;
    }

    ProcessContext block = context;
    block.samplesCount = sampleCount;
    if (!context.midiInputTarget)
    {
        block.midiInputTarget = &internals->GetMIDIInputBuffer();
        if (internals->TakeDeferredMIDIEvents(midiEvents, sampleCount))
        {
            if (context.midiInput && context.midiInput->GetCount() > 0)
            {
                midiEvents.ReceiveEvents(*context.midiInput);
                midiEvents.Sort();
            }
            block.midiInput = &midiEvents;
        }
    }
    if (block.midiInput)
        HandleMIDIInput(*block.midiInput);
    internals->UpdateMIDICaptures(sampleCount);

    DSP::CFilterBypassManager& bypassManager = internals->GetBypassManager();
    bypassManager.SetBypass(inputCount > 0 && safeParams[0].GetValue() > 0.5);

    bool allSilent = true;
    if (context.inputs)
    {
        const int n = std::min(context.inputs->GetCount(), nIn);
        for (int i = 0; i < n && allSilent; ++i)
            allSilent = DSP::IsStreamBelowThreshold(*context.inputs->GetAt(i), SilenceThreshold);
    }

    DSP::CEmptyStreams emptyStreams(inputMapper.GetCount(), sampleCount);
    block.analysisRequested = internals->IsGUIConnected() ? 1 : 0;

    if (context.inputs)
    {
        const int n = std::min(context.inputs->GetCount(), inputMapper.GetCount());
        for (int j = 0; j < inputMapper.GetCount(); ++j)
            if (j < n)
                inputMapper.Map(j, context.inputs, j);
            else
                inputMapper.Map(j, &emptyStreams, j - n);
        block.inputs = &inputMapper;
    }

    if (context.outputs)
    {
        for (int i = 0; i < scratchOutputs.GetCount(); ++i)
            scratchOutputs[i].SetSize(sampleCount, false);
        const int n = std::min(context.outputs->GetCount(), outputMapper.GetCount());
        // Core outputs beyond the host's channels write into scratch buffers and are dropped;
        // without enough scratch buffers (a host passing fewer channels than it announced)
        // they write into a discarded silent stream.
        for (int j = 0; j < outputMapper.GetCount(); ++j)
            if (j < n)
                outputMapper.Map(j, context.outputs, j);
            else if (j - n < scratchOutputs.GetCount())
                outputMapper.Map(j, &scratchOutputs, j - n);
            else
                outputMapper.Map(j, &emptyStreams, 0);
        block.outputs = &outputMapper;
    }

    const DSP::IConstFilterPropertiesVariations* changes = internals->CollectInputChanges(sampleCount);
    if (!block.variations)
        block.variations = changes;

    if (allSilent)
        bypassManager.ProcessSilence(block);
    else
        bypassManager.Process(block);

    internals->EndProcess(sampleCount);
    if (changes)
        internals->CommitInputChanges();
    internals->CaptureDSPState();
    if (context.midiOutput)
        internals->SendMIDIOutput(*context.midiOutput);
    if (internals->RefreshOutputsIfDue())
        RefreshOutputs(context.midiOutput);

    midiEvents.Clear();
    internals->EndBlock(sampleCount);
}

} // namespace Velmo::Audio::Plugin
