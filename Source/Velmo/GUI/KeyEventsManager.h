#pragma once

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/GUI/KeyEventFilter.h"

#include <boost/unordered_map.hpp>
#include <memory>

namespace Velmo::GUI
{
class IKeyEvent;

// One filtered key-event provider per filter (null: every key). As a filter
// it tells whether any listener wants an event; as a notifier it raises every
// provider whose filter accepts the event. Providers whose listeners have all
// gone are dropped on the next walk. The map's order is not defined. GUI
// thread only; not copyable.
class CKeyEventsManager : public virtual IKeyEventFilter, public virtual Core::TIArgNotify<const IKeyEvent&>
{
public:
    CKeyEventsManager() = default;
    CKeyEventsManager(const CKeyEventsManager&) = delete;
    CKeyEventsManager& operator=(const CKeyEventsManager&) = delete;
    ~CKeyEventsManager() override;

    // The provider of the filter, made on first request.
    virtual Core::TIArgEventProvider<const IKeyEvent&>& GetKeyEvent(IKeyEventFilter* filter);

    bool Filter(const IKeyEvent& event) override;
    void Notify(const IKeyEvent& event) override;

    // Filters with a provider (for tests).
    int GetEntryCount() const { return static_cast<int>(entries.size()); }

private:
    // A provider that knows whether it has listeners left.
    class CProvider : public Core::TArgEventProvider<const IKeyEvent&>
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

    // Drops the providers without listeners, unless a walk is under way.
    void Prune();

    boost::unordered_map<IKeyEventFilter*, std::unique_ptr<CProvider>> entries;
    int depth = 0;
};

} // namespace Velmo::GUI
