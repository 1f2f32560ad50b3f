#pragma once

namespace Velmo::Core
{
class ICommand;
class IEventProvider;
} // namespace Velmo::Core

namespace Velmo::CoreUtilities
{

// Keeps a listener registered with an event provider for its own lifetime. Neither is
// owned: both must outlive the helper, and the listener is not destroyed with it.
class CCallbackHelper
{
public:
    CCallbackHelper(Core::IEventProvider* provider, Core::ICommand* listener);
    CCallbackHelper(const CCallbackHelper&) = delete;
    CCallbackHelper& operator=(const CCallbackHelper&) = delete;
    virtual ~CCallbackHelper();

    // Stops listening now; the provider need not outlive the helper afterwards.
    void Release();

private:
    Core::IEventProvider* m_provider;
    Core::ICommand* m_listener;
};

} // namespace Velmo::CoreUtilities
