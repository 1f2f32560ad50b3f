#include "Velmo/GUI/KeyEventsManager.h"

#include <vector>

namespace Velmo::GUI
{

void CKeyEventsManager::CProvider::AddListener(Command& command)
{
    AddListener(&command);
}

void CKeyEventsManager::CProvider::AddListener(Command* command)
{
    if (!command)
        return;
    TArgEventProvider::AddListener(command);
    ++listeners[command];
    ++count;
}

void CKeyEventsManager::CProvider::RemoveListener(Command& command)
{
    TArgEventProvider::RemoveListener(command);
    auto found = listeners.find(&command);
    if (found != listeners.end())
    {
        count -= found->second;
        listeners.erase(found);
    }
}

void CKeyEventsManager::CProvider::RemoveListener(Command*& command, bool destroy)
{
    if (!command)
        return;
    auto found = listeners.find(command);
    if (found != listeners.end())
    {
        count -= found->second;
        listeners.erase(found);
    }
    TArgEventProvider::RemoveListener(command, destroy);
}

CKeyEventsManager::~CKeyEventsManager() = default;

Core::TIArgEventProvider<const IKeyEvent&>& CKeyEventsManager::GetKeyEvent(IKeyEventFilter* filter)
{
    std::unique_ptr<CProvider>& provider = entries[filter];
    if (!provider)
        provider = std::make_unique<CProvider>();
    return *provider;
}

void CKeyEventsManager::Prune()
{
    if (depth > 0)
        return;
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second && it->second->HasListeners() ? std::next(it) : entries.erase(it);
}

bool CKeyEventsManager::Filter(const IKeyEvent& event)
{
    Prune();
    for (auto& [filter, provider] : entries)
        if (provider->HasListeners() && (!filter || filter->Filter(event)))
            return true;
    return false;
}

void CKeyEventsManager::Notify(const IKeyEvent& event)
{
    Prune();
    // Listeners may ask for new filters while they run: the accepted providers
    // are taken first, and none is dropped until the outermost walk ends.
    std::vector<CProvider*> accepted;
    for (auto& [filter, provider] : entries)
        if (provider->HasListeners() && (!filter || filter->Filter(event)))
            accepted.push_back(provider.get());
    ++depth;
    for (CProvider* provider : accepted)
        provider->Notify(event);
    --depth;
}

} // namespace Velmo::GUI
