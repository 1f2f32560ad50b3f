/*
 * Keeps one relay command registered with the current source, so its notifications reach this
 * object's Notify, and unregisters it on a switch and on destruction.
 */
#include "Velmo/Core/EventProviderWrapper.h"

namespace Velmo::Core
{

CEventProviderWrapper::CEventProviderWrapper() : m_relay(this, &CEventProviderWrapper::Notify)
{
}

CEventProviderWrapper::~CEventProviderWrapper()
{
    if (m_source)
        m_source->RemoveListener(m_relay);
}

void CEventProviderWrapper::SetSource(IEventProvider* source)
{
    if (m_source)
        m_source->RemoveListener(m_relay);
    m_source = source;
    if (m_source)
        m_source->AddListener(m_relay);
}

} // namespace Velmo::Core
