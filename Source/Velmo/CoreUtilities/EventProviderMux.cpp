#include "Velmo/CoreUtilities/EventProviderMux.h"

namespace Velmo::CoreUtilities
{

CEventProviderMux::CEventProviderMux(Core::IEventProvider& first, Core::IEventProvider& second)
    : first(&first, &relay), second(&second, &relay)
{
}

// The helpers leave both sources before the provider itself goes.
CEventProviderMux::~CEventProviderMux() = default;

void CEventProviderMux::Disconnect()
{
    first.Release();
    second.Release();
}

} // namespace Velmo::CoreUtilities
