#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/CallbackHelper.h"

namespace Velmo::CoreUtilities
{

// An event that fires whenever either of two other events fires, on the thread that fired
// it and inside that notification. It listens from construction to Disconnect or destruction;
// both sources must outlive that. No lock. Not copyable.
class CEventProviderMux : public Core::CEventProvider, public Core::IDisconnect
{
public:
    CEventProviderMux(Core::IEventProvider& first, Core::IEventProvider& second);
    CEventProviderMux(const CEventProviderMux&) = delete;
    CEventProviderMux& operator=(const CEventProviderMux&) = delete;
    ~CEventProviderMux() override;

    // Leaves both sources: they may go before the mux does.
    void Disconnect() override;

private:
    Core::TCommand<CEventProviderMux> relay{this, &CEventProviderMux::Notify};
    CCallbackHelper first;
    CCallbackHelper second;
};

} // namespace Velmo::CoreUtilities
