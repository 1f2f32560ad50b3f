#pragma once

// The per-instance anchor the host creates through procedure 0: it owns the plug-in
// internals (named "AAX") with the product's core, the two adapter collections, the
// algorithm object and the state-chunk cache; it makes one host parameter per framework
// input and output parameter, keeps their names in step (every 100 ms on the message-loop
// thread), and turns host calls into framework calls.
//
// Threads: construction, Initialize, notifications, chunks and destruction on the host's
// main thread; RefreshParameterNames on the message-loop thread (names under each
// parameter's lock); the algorithm object on the audio thread. Not copyable.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Common/VelmoExt/AAXPlugin/AAXPluginAlgo.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginCustomData.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParamAdapter.h"
#include "Platform/AAX/AAXEffectParameters.h"
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"
#include "Velmo/Core/Command.h"

namespace VelmoExt::AAXPlugin
{

class CAAXPluginParameters : public AAX_CEffectParameters
{
public:
    static constexpr const char* MasterBypassID = "MasterBypassID";
    // The name written into every state chunk.
    static constexpr const char* ChunkName = "Ostrand Audio Plugin State";

    CAAXPluginParameters();
    ~CAAXPluginParameters() override;

    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result GetCurveData(AAX_CTypeID curveType, const float* values, uint32_t count, float* results) const override;
    // The blocks of AAXPluginCustomData.h.
    AAX_Result GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const override;
    // State chunks (AAXPluginParametersChunk.cpp): the base's chunks, then 'ornd'.
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;

    // Gives host parameters the framework's current names; true when the host was told.
    bool RefreshParameterNames();

    Velmo::Audio::Plugin::CAudioPluginInternals& GetInternals() { return *internals; }
    CAAXPluginAlgo& GetAlgo() { return *algo; }
    CAAXPluginParamsAdapter& GetInputAdapters() { return inputAdapters; }
    CAAXPluginConstParamsAdapter& GetOutputAdapters() { return outputAdapters; }

protected:
    AAX_Result EffectInit() override;

private:
    // The state as compact XML text under the root "Preset"; false when it cannot be made.
    bool WriteStateText(std::string& text) const;
    void OnStateChanged() { CountChange(); }
    void RefreshOutputAdapters();
    void MakeIdentifiersUnique();
    // The text of a names block of AAXPluginCustomData.h.
    std::string CustomDataText(AAX_CTypeID type) const;
    void RunNameRefresh() { RefreshParameterNames(); }

    std::unique_ptr<Velmo::Audio::Plugin::CAudioPluginInternals> internals;
    CAAXPluginParamsAdapter inputAdapters;
    CAAXPluginConstParamsAdapter outputAdapters;
    std::unique_ptr<Velmo::Core::TCommand<CAAXPluginParameters>> changeCountCommand;
    std::unique_ptr<Velmo::Core::TCommand<CAAXPluginParameters>> outputRefreshCommand;
    std::unique_ptr<CAAXPluginAlgo> algo;
    uint32_t chunkID;
    mutable std::mutex chunkLock;
    std::string chunkText;
    Velmo::Core::TCommand<CAAXPluginParameters> nameRefreshCommand;
    bool nameTimerAdded = false;
    bool invokerRebound = false;
    // The thread that ran Initialize.
    std::thread::id hostMainThread;
    bool initialised = false;
};

// Procedure 0 of the effect: a new parameters object as AAX_IEffectParameters*.
void* CreateAAXPluginParameters();

} // namespace VelmoExt::AAXPlugin
