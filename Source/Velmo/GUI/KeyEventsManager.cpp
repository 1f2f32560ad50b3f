/*
 * Sorts key events by filter into providers, tells whether anybody wants an event and raises it
 * for those who do. A provider is made when its filter is first asked for and dropped at the start
 * of a later walk once its listener count is zero. The depth counter holds that cleanup back while
 * listeners run, since they may call the same manager again.
 */
#include "Velmo/GUI/KeyEventsManager.h"

#include <boost/unordered_map.hpp>
#include <vector>

namespace Velmo::GUI
{

class CKeyEventsManager::CProvider : public Core::TArgEventProvider<const IKeyEvent&>
{
public:
    using Command = Core::TIArgCommand<const IKeyEvent&>;
    void AddListener(Command& command) override;
    void AddListener(Command* command) override;
    void RemoveListener(Command& command) override;
    void RemoveListener(Command*& command, bool destroy) override;
    bool HasListeners() const { return count > 0; }

private:
    boost::unordered_map<Command*, int> listeners;
    int count = 0;
};

// A named struct around the map lets the header declare it without including boost.
struct CKeyEventsManager::SEntries : boost::unordered_map<IKeyEventFilter*, std::unique_ptr<CProvider>>
{
};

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
        // A command added twice has counted 2, and this one call takes both off.
        count -= found->second;
        listeners.erase(found);
    }
}

void CKeyEventsManager::CProvider::RemoveListener(Command*& command, bool destroy)
{
    if (!command)
        return;
    // The count is settled before the base call, which may destroy the command behind the pointer.
    auto found = listeners.find(command);
    if (found != listeners.end())
    {
        count -= found->second;
        listeners.erase(found);
    }
    TArgEventProvider::RemoveListener(command, destroy);
}

CKeyEventsManager::CKeyEventsManager() = default;

// Defined here because deleting the entries needs SEntries to be a complete type.
CKeyEventsManager::~CKeyEventsManager() = default;

int CKeyEventsManager::GetEntryCount() const
{
    return entries ? static_cast<int>(entries->size()) : 0;
}

// The filter is not owned and must live as long as its provider has listeners. A provider left
// without any lasts only until the next walk that prunes.
Core::TIArgEventProvider<const IKeyEvent&>& CKeyEventsManager::GetKeyEvent(IKeyEventFilter* filter)
{
    if (!entries)
        entries = std::make_unique<SEntries>();
    std::unique_ptr<CProvider>& provider = (*entries)[filter];
    if (!provider)
        provider = std::make_unique<CProvider>();
    return *provider;
}

void CKeyEventsManager::Prune()
{
    if (depth > 0 || !entries)
        return;
    // Erasing returns the following entry, so the loop goes on past a dropped one.
    for (auto it = entries->begin(); it != entries->end();)
        it = it->second && it->second->HasListeners() ? std::next(it) : entries->erase(it);
}

bool CKeyEventsManager::Filter(const IKeyEvent& event)
{
    Prune();
    if (!entries)
        return false;
    for (auto& [filter, provider] : *entries)
        if (provider->HasListeners() && (!filter || filter->Filter(event)))
            return true;
    return false;
}

void CKeyEventsManager::Notify(const IKeyEvent& event)
{
    Prune();
    if (!entries)
        return;
    // Listeners may ask for new filters while they run: the accepted providers
    // are taken first, and none is dropped until the outermost walk ends.
    std::vector<CProvider*> accepted;
    for (auto& [filter, provider] : *entries)
        if (provider->HasListeners() && (!filter || filter->Filter(event)))
            accepted.push_back(provider.get());
    ++depth;
    for (CProvider* provider : accepted)
        provider->Notify(event);
    --depth;
}

} // namespace Velmo::GUI
