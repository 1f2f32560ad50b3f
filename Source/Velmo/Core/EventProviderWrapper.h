#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Core
{

// An event provider that also passes on the notifications of a source that
// can be switched, so that its listeners stay registered while the source
// changes (selectors between model objects). Not copyable.
class CEventProviderWrapper : public CEventProvider
{
public:
    CEventProviderWrapper();
    ~CEventProviderWrapper() override;

    // Moves the relay from the current source to `source` (null: none).
    // Setting the same source again moves the relay to the end of its list.
    void SetSource(IEventProvider* source);

private:
    IEventProvider* m_source = nullptr;
    TCommand<CEventProviderWrapper> m_relay;
};

} // namespace Velmo::Core
