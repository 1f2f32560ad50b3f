/*
 * Shares one buffer per port between a sender and a receiver in the same process. The public calls
 * only pick the side; Acquire and Release do the work, with an attached flag for each side kept in
 * the buffer itself. The map owns the buffers, so callers hold plain pointers that stay valid
 * until they release their side.
 */
#include "PluginsFilters/NetMixer/LocalAppRegistry.h"

#include "Velmo/Core/Lock.h"

namespace Velmo::Audio::IO::TCPIO
{

CLocalAppRegistry& CLocalAppRegistry::GetInstance()
{
    static CLocalAppRegistry registry;
    return registry;
}

CNetworkAudioBuffer* CLocalAppRegistry::Acquire(int port, bool sender)
{
    Core::CLockScope hold(lock);
    auto found = buffers.find(port);
    if (found == buffers.end())
    {
        auto buffer = std::make_unique<CNetworkAudioBuffer>(port);
        (sender ? buffer->senderAttached : buffer->receiverAttached) = true;
        return buffers.emplace(port, std::move(buffer)).first->second.get();
    }
    CNetworkAudioBuffer* buffer = found->second.get();
    bool& mine = sender ? buffer->senderAttached : buffer->receiverAttached;
    // A second sender on a port that already has one gets null and changes nothing, so it has
    // nothing to release.
    if (mine)
        return nullptr;
    mine = true;
    buffer->SetConnected(sender ? buffer->receiverAttached : buffer->senderAttached);
    return buffer;
}

void CLocalAppRegistry::Release(CNetworkAudioBuffer* buffer, bool sender)
{
    if (!buffer)
        return;
    Core::CLockScope hold(lock);
    // GetPort reads the buffer, so the caller must still hold its side at this point.
    auto found = buffers.find(buffer->GetPort());
    if (found == buffers.end() || found->second.get() != buffer)
        return;
    (sender ? buffer->senderAttached : buffer->receiverAttached) = false;
    // This side's flag is already cleared, so the test asks for the other side; while that one is
    // attached the buffer must live on.
    if (sender ? buffer->receiverAttached : buffer->senderAttached)
    {
        if (sender)
            buffer->SetClientName(CNetworkAudioBuffer::NotConnected);
        else
            buffer->SetServerName(CNetworkAudioBuffer::NotConnected);
        buffer->SetConnected(false);
    }
    else
        buffers.erase(found);
}

CNetworkAudioBuffer* CLocalAppRegistry::AcquireSender(int port) { return Acquire(port, true); }
CNetworkAudioBuffer* CLocalAppRegistry::AcquireReceiver(int port) { return Acquire(port, false); }
void CLocalAppRegistry::ReleaseSender(CNetworkAudioBuffer* buffer) { Release(buffer, true); }
void CLocalAppRegistry::ReleaseReceiver(CNetworkAudioBuffer* buffer) { Release(buffer, false); }

int CLocalAppRegistry::GetBufferCount()
{
    Core::CLockScope hold(lock);
    return int(buffers.size());
}

} // namespace Velmo::Audio::IO::TCPIO
