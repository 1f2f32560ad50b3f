#pragma once

// The process-wide registry of the in-process ("Application" scope) network buffers: one
// CNetworkAudioBuffer per port, shared by at most one sender and one receiver and deleted
// when the last of them lets it go. Thread-safe: one lock around every operation.

#include <map>
#include <memory>

#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::IO::TCPIO
{

class CLocalAppRegistry
{
public:
    static CLocalAppRegistry& GetInstance();

    // The port's buffer with this side attached, or null when that side is taken.
    CNetworkAudioBuffer* AcquireSender(int port);
    CNetworkAudioBuffer* AcquireReceiver(int port);
    // Detach; the buffer goes when neither side remains. Null is accepted.
    void ReleaseSender(CNetworkAudioBuffer* buffer);
    void ReleaseReceiver(CNetworkAudioBuffer* buffer);

    // Ports with a buffer (for tests and diagnostics).
    int GetBufferCount();

private:
    CNetworkAudioBuffer* Acquire(int port, bool sender);
    void Release(CNetworkAudioBuffer* buffer, bool sender);

    System::CCriticalSection lock;
    std::map<int, std::unique_ptr<CNetworkAudioBuffer>> buffers;
};

} // namespace Velmo::Audio::IO::TCPIO
