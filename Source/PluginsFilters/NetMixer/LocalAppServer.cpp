/*
 * Attaches the receiver to its port's shared buffer in Start and lets it go in the destructor.
 */
#include "PluginsFilters/NetMixer/LocalAppServer.h"

#include "PluginsFilters/NetMixer/LocalAppRegistry.h"

namespace Velmo::Audio::IO::TCPIO
{

CLocalAppServer::~CLocalAppServer() { CLocalAppRegistry::GetInstance().ReleaseReceiver(buffer.exchange(nullptr)); }

bool CLocalAppServer::Start()
{
    // Asking again while attached would return null, because this side is then taken.
    if (!buffer.load())
        buffer = CLocalAppRegistry::GetInstance().AcquireReceiver(port);
    return buffer.load() != nullptr;
}

} // namespace Velmo::Audio::IO::TCPIO
