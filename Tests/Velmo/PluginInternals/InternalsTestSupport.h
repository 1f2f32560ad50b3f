/*
 * Sets up and drives the object under test: MakeInternals puts a new counted core into a
 * configuration and builds a CTestInternals from it, BlockSetup supplies the setup for
 * PrepareProcessing, and RunBlock then takes one block through its steps. The settings are passed
 * on by address, so they must outlive the object.
 */
#pragma once

// An internals object over the fake DSP core for the tests of this area, with access to the
// members the tests look at, and the block sequence a host adapter runs.

#include <atomic>
#include <memory>

#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/FilterTestSupport.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

namespace InternalsTest
{

using namespace Velmo;
using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Tests::CFakeDSPCore;
using Velmo::Tests::FakeDSPCoreOptions;

// A fake core that reports its destruction.
class CCountedCore : public CFakeDSPCore
{
public:
    CCountedCore(const FakeDSPCoreOptions& options, std::atomic<int>* destroyed)
        : CFakeDSPCore(options), destroyed(destroyed)
    {
    }
    ~CCountedCore() override
    {
        // The counter is optional; with null the destruction goes unreported.
        if (destroyed)
            ++*destroyed;
    }
    std::atomic<int>* destroyed;
};

// The using declarations change access only, so tests see the very members the base class works
// with.
class CTestInternals : public Audio::Plugin::CAudioPluginInternalsBase
{
public:
    using CAudioPluginInternalsBase::CAudioPluginInternalsBase;
    using CAudioPluginInternalsBase::configurationBlock;
    using CAudioPluginInternalsBase::cpuLoad;
    using CAudioPluginInternalsBase::maxUpSlopes;
    using CAudioPluginInternalsBase::maxDownSlopes;
    using CAudioPluginInternalsBase::midiPresetRequestsTimer;
    using CAudioPluginInternalsBase::objectsFlushTimer;
    using CAudioPluginInternalsBase::processingLock;
    using CAudioPluginInternalsBase::watchdogTimer;

    // Valid only while the core is a CFakeDSPCore, because the result of the cast is dereferenced
    // unchecked.
    CFakeDSPCore& Core() { return *dynamic_cast<CFakeDSPCore*>(GetDSPCore()); }
};

inline std::unique_ptr<CTestInternals> MakeInternals(Velmo::Tests::CTestStaticSettings& settings,
                                                     const FakeDSPCoreOptions& options = {},
                                                     const char* format = "SelfBuiltin",
                                                     CAudioPluginConfiguration configuration = {},
                                                     std::atomic<int>* destroyed = nullptr)
{
    // The configuration is a copy, so the caller's stays as it was, and a core already set in it
    // is replaced.
    configuration.dspCore = new CCountedCore(options, destroyed);
    return std::make_unique<CTestInternals>(configuration, &settings, format);
}

inline Audio::DSP::CFilterInitConfig BlockSetup(int maxBlockSize)
{
    Audio::DSP::CFilterInitConfig setup;
    setup.applyDefaults = false;
    setup.maxBlockSize = maxBlockSize;
    setup.rampOrders = 2;
    return setup;
}

// One block as a host adapter runs it (without MIDI); true when outputs were refreshed.
inline bool RunBlock(Audio::Plugin::CAudioPluginInternalsBase& internals, FilterTest::Buffers& in,
                     FilterTest::Buffers& out, int samplesCount, const double* const* values = nullptr)
{
    internals.BeginBlock();
    internals.UpdateMIDICaptures(samplesCount);
    Audio::DSP::CFilterProcessContext context = FilterTest::MakeContext(&in, &out, samplesCount);
    // Null when there is nothing to pass on or the input lock is busy.
    context.variations = internals.CollectInputChanges(samplesCount, values);
    internals.GetBypassManager().Process(context);
    internals.EndProcess(samplesCount);
    // Comes after Process, which still reads the collected changes through the context.
    internals.CommitInputChanges();
    internals.CaptureDSPState();
    // Stored and not returned at once, so that EndBlock still closes the block.
    const bool refreshed = internals.RefreshOutputsIfDue();
    internals.EndBlock(samplesCount);
    return refreshed;
}

} // namespace InternalsTest
