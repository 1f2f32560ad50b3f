/*
 * Registers the listener on construction and removes it on release or destruction; if either
 * pointer is null, both steps do nothing.
 */
#include "Velmo/CoreUtilities/CallbackHelper.h"

#include "Velmo/Core/EventProvider.h"

namespace Velmo::CoreUtilities
{

CCallbackHelper::CCallbackHelper(Core::IEventProvider* provider, Core::ICommand* listener)
    : m_provider(provider), m_listener(listener)
{
    if (m_provider != nullptr && m_listener != nullptr)
        m_provider->AddListener(m_listener);
}

CCallbackHelper::~CCallbackHelper()
{
    Release();
}

void CCallbackHelper::Release()
{
    if (m_provider != nullptr && m_listener != nullptr)
        m_provider->RemoveListener(*m_listener);
    // Makes a repeated Release, including the destructor's, leave the provider alone.
    m_provider = nullptr;
}

} // namespace Velmo::CoreUtilities
