#pragma once

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/GUI/KeyEventFilter.h"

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
    CKeyEventsManager();
    CKeyEventsManager(const CKeyEventsManager&) = delete;
    CKeyEventsManager& operator=(const CKeyEventsManager&) = delete;
    ~CKeyEventsManager() override;

    // The provider of the filter, made on first request.
    virtual Core::TIArgEventProvider<const IKeyEvent&>& GetKeyEvent(IKeyEventFilter* filter);

    bool Filter(const IKeyEvent& event) override;
    void Notify(const IKeyEvent& event) override;

    // Filters with a provider (for tests).
    int GetEntryCount() const;

private:
    // A provider that knows whether it has listeners left.
    class CProvider;
    // The providers by filter; made on the first request, so that widgets that never ask
    // for key events allocate nothing.
    struct SEntries;

    // Drops the providers without listeners, unless a walk is under way.
    void Prune();

    std::unique_ptr<SEntries> entries;
    int depth = 0;
};

} // namespace Velmo::GUI
