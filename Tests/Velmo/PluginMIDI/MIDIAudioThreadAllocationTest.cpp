// The MIDI rules that run per event and per block must not allocate: they run on the audio
// thread. This file replaces the global allocation functions of the test program with ones
// that count the calls made by the current thread while counting is switched on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Support/FakeDSPCore.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

// Sanitizer runtimes own the allocation functions: under them this file is left out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_ALLOCATION_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMO_ALLOCATION_HOOK 0
#endif
#endif
#ifndef VELMO_ALLOCATION_HOOK
#define VELMO_ALLOCATION_HOOK 1
#endif

#if VELMO_ALLOCATION_HOOK
namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;

void* CountedAllocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* CountedAllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

// Counts the allocations of the current thread during its lifetime.
class AllocationCounter
{
public:
    AllocationCounter()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int Count() const { return allocations; }
};
} // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return CountedAllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return CountedAllocateAligned(size, alignment); }
// The nothrow forms must come from the same allocator as the plain ones,
// or memory from one is released by the other.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return CountedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return CountedAllocate(size); } catch (...) { return nullptr; }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace
{

using namespace Velmo::Audio::Plugin;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;
using Velmo::DataModel::Objects::CCaptureParam;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using IParam = Velmo::DataModel::TICaptureObject<double, IConstParamInfo>;

class CParams : public Velmo::Containers::IVector<IParam>
{
public:
    explicit CParams(const Velmo::Containers::IConstVector<IConstParamInfo>& infos) : params(size_t(infos.GetCount()))
    {
        for (int i = 0; i < infos.GetCount(); ++i)
        {
            params[size_t(i)].GetInfo() = CParamInfo(*infos.GetAt(i));
            params[size_t(i)].SetValue(infos.GetAt(i)->GetDefault());
        }
    }
    int GetCount() const override { return int(params.size()); }
    const IParam* GetAt(int index) const override { return &params[size_t(index)]; }
    IParam* GetAt(int index) override { return &params[size_t(index)]; }

private:
    std::vector<CCaptureParam> params;
};

// Counts events into fixed storage.
class CCountingTarget : public Velmo::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const IConstMIDIEvent&) override
    {
        ++count;
        return true;
    }
    bool ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& events) override
    {
        count += events.GetCount();
        return true;
    }
    int count = 0;
};

CMIDIEvent Message(unsigned char status, unsigned char data1, unsigned char data2, int size = 3)
{
    CMIDIEvent event;
    event.SetSize(size);
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

} // namespace

TEST(MIDIAudioThreadAllocation, MIDIRulesOfABlockAllocateNothing)
{
    Velmo::Tests::FakeDSPCoreOptions options;
    options.inputParams = 4;
    options.outputParams = 2;
    CAudioPluginConfiguration configuration;
    configuration.dspCore = new Velmo::Tests::CFakeDSPCore(options);
    configuration.midiPresetRequestsOnMainThread = true;
    CAudioPluginInternalsBase internals(configuration, nullptr, "SelfBuiltin");
    CParams params(internals.GetInputParamInfos());
    internals.Connect(&params, nullptr, nullptr, nullptr);

    CMIDIController& controller = internals.GetMIDIController();
    for (int i = 0; i < params.GetCount(); ++i)
    {
        IMIDICCSetting& setting = *controller.GetInputCCSettings().GetAt(i);
        setting.SetMIDIEnabled(true);
        setting.SetNumber(i == 0 ? 0 : 7);
        setting.SetMax(1.0);
        setting.SetCurve(i);
    }
    IMIDICCSetting& output = *controller.GetOutputCCSettings().GetAt(0);
    output.SetMIDIEnabled(true);
    output.SetMax(1.0);
    controller.GetNextPresetSetting().SetMIDIEnabled(true);
    controller.GetNextPresetSetting().SetNumber(7);
    controller.SetMidiOutForInputParamsEnabled(true);
    controller.SetMidiOutForProgramChangeEnabled(true);
    controller.SetMidiOutForBankSelectEnabled(true);
    internals.GetProgramChangeChannelValue().SetValue(0);
    internals.ResetMIDIOutputMemories();
    const CMIDIEvent events[] = {Message(0xB0, 0, 1), Message(0xB3, 32, 2), Message(0xC3, 5, 0, 2),
                                 Message(0xB5, 7, 100), Message(0xB5, 7, 0x80), Message(0x95, 60, 1)};
    CCountingTarget target;

    AllocationCounter counter;
    for (int block = 0; block < 3; ++block)
    {
        for (const CMIDIEvent& event : events)
            internals.ProcessMIDIInputEvent(event);
        internals.PublishLastMIDIMessage();
        internals.UpdateMIDICaptures(512);
        internals.UpdateMIDICaptures(512);
        internals.SendMIDIOutput(target);
        internals.MakeOutputParamMIDIEvent(0, 0.25 * block, target);
    }
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_GT(target.count, 0);
    internals.Teardown();
}

#endif
