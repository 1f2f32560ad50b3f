/*
 * Fits a requested channel layout to a processor's shape, and hands out the fitting object through
 * a factory keyed by name and interface id. When request and processor lean the same way, the
 * larger side is spread over several buses; otherwise it is cut to the smaller side, with one bus
 * each way. Each successful create call makes a separate object, to be given back through the
 * destroy call.
 */
#include "Velmo/Audio/DSP/AutoAudioIOMapper.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP
{

CAudioInitRecord CAutoAudioIOMapper::AdjustInitConfig(const IProcessInfo& info, const CAudioInitRecord& requested) const
{
    const CAudioInitRecord c = inner ? inner->AdjustInitConfig(info, requested) : requested;
    CAudioInitRecord result = c;
    const int processorInputs = info.GetInputs().GetCount();
    const int processorOutputs = info.GetOutputs().GetCount();
    const int in = std::max(c.inputsCount, minimumInputs);
    const int out = std::max(c.outputsCount, minimumOutputs);
    const int m = std::min(in, out);
    if (out < in)
    {
        if (processorInputs <= processorOutputs)
        {
            result.inputsCount = m;
            result.inputBusesCount = result.outputBusesCount = 1;
        }
        else if (in > 0 && result.inputBusesCount < 2)
            result.inputBusesCount = 2;
    }
    else if (out > in)
    {
        // With no minimums, 2 in and 6 out on a 2/2 processor becomes 2/2; on a 2/6 processor the
        // counts stay and one output bus becomes 6 / 2 = 3.
        if (processorInputs >= processorOutputs)
        {
            result.inputsCount = result.outputsCount = m;
            result.inputBusesCount = result.outputBusesCount = 1;
        }
        else if (out > 0 && result.outputBusesCount < 2)
            result.outputBusesCount = in > 0 ? out / in : 2;
    }
    // A mono-in, stereo-out request runs as plain stereo.
    if (c.inputsCount == 1 && c.outputsCount == 2)
    {
        // Runs last because it overrides the branch above, which may just have set 2 / 1 = 2
        // output buses.
        result.inputsCount = result.outputsCount = 2;
        result.inputBusesCount = result.outputBusesCount = 1;
    }
    return result;
}

bool CAutoAudioIOMappingFactory::IsInitConfigId(const char* interfaceId)
{
    return interfaceId != nullptr &&
           (std::strcmp(interfaceId, CAutoAudioIOMapper::InterfaceId) == 0 ||
            std::strcmp(interfaceId, IAudioInitConfig::InterfaceName) == 0);
}

void* CAutoAudioIOMappingFactory::CreateObject(const char* name, const char* interfaceId,
                                               System::IThreadInvoker* clientInvoker) const
{
    if (name == nullptr || std::strcmp(name, ObjectName) != 0 || !IsInitConfigId(interfaceId))
        return nullptr;
    // Held as the interface pointer before turning into void*, since DestroyObject casts back to
    // exactly that type. A failed allocation gives null.
    IAudioInitConfig* created = holdsMapper ? new (std::nothrow) CAutoAudioIOMapper(mapper)
                                            : new (std::nothrow) CAutoAudioIOMapper();
    return created;
}

bool CAutoAudioIOMappingFactory::DestroyObject(void* object, const char* interfaceId) const
{
    if (!IsInitConfigId(interfaceId))
        return false;
    delete static_cast<IAudioInitConfig*>(object);
    return true;
}

namespace
{
class COneNameIterator : public Containers::IConstValueIterator<const char*>
{
public:
    bool IsAtEnd() const override { return atEnd; }
    void Stop() override { atEnd = true; }
    void Begin() override { atEnd = false; }
    void Next() override { atEnd = true; }
    const char* GetValue() const override { return CAutoAudioIOMappingFactory::ObjectName; }

private:
    // Starts at the end, so a caller must call Begin before the one name is visited.
    bool atEnd = true;
};
} // namespace

Containers::IConstValueIterator<const char*>* CAutoAudioIOMappingFactory::CreateNamesIterator() const
{
    return new COneNameIterator();
}

} // namespace Velmo::Audio::DSP
