#pragma once

#include "Velmo/Core/Command.h"

namespace Velmo::Core
{

template <class Arg>
class TIArgEventProvider
{
public:
    virtual void AddListener(TIArgCommand<Arg>& command) = 0;
    virtual void AddListener(TIArgCommand<Arg>* command) = 0;
    // Both removals take out every entry holding the command.
    virtual void RemoveListener(TIArgCommand<Arg>& command) = 0;
    virtual void RemoveListener(TIArgCommand<Arg>*& command, bool destroy) = 0;
    virtual ~TIArgEventProvider() = default;
};

template <class Arg>
class TIArgNotify
{
public:
    virtual void Notify(Arg argument) = 0;
    virtual ~TIArgNotify() = default;
};

// Single-thread provider of events with an argument. Each notification walks
// the list on its own, skipping listeners that are running (a nested
// notification therefore neither re-enters a listener nor ends the outer one).
// Listeners removed during a notification are only marked and freed when the
// outermost notification ends, so listeners may remove any listener, and may
// destroy the provider. Notify() allocates nothing. Not copyable.
template <class Arg>
class TArgEventProvider : public virtual TIArgEventProvider<Arg>, public virtual TIArgNotify<Arg>
{
public:
    TArgEventProvider() = default;
    TArgEventProvider(const TArgEventProvider&) = delete;
    TArgEventProvider& operator=(const TArgEventProvider&) = delete;

    ~TArgEventProvider() override
    {
        if (m_destroyedFlag)
            *m_destroyedFlag = true;
        FreeEntries(false);
    }

    void AddListener(TIArgCommand<Arg>& command) override { AddListener(&command); }

    void AddListener(TIArgCommand<Arg>* command) override
    {
        Entry* entry = new Entry{command, false, nullptr};
        if (m_last)
            m_last->next = entry;
        else
            m_first = entry;
        m_last = entry;
    }

    void RemoveListener(TIArgCommand<Arg>& command) override { RemoveAll(&command); }

    void RemoveListener(TIArgCommand<Arg>*& command, bool destroy) override
    {
        if (!command)
            return;
        RemoveAll(command);
        if (destroy)
        {
            delete command;
            command = nullptr;
        }
    }

    void Notify(Arg argument) override
    {
        // Only the outermost pass owns the flag; inner passes see the same one.
        bool destroyed = false;
        const bool outermost = m_depth == 0;
        if (outermost)
            m_destroyedFlag = &destroyed;
        bool& providerDestroyed = *m_destroyedFlag;
        ++m_depth;

        try
        {
            for (Entry* entry = m_first; entry; entry = entry->next)
            {
                if (!entry->command || entry->running)
                    continue;
                entry->running = true;
                entry->command->Execute(static_cast<Arg>(argument));
                if (providerDestroyed)
                    return;
                entry->running = false;
            }
        }
        catch (...)
        {
            if (!providerDestroyed)
                EndNotify(outermost);
            throw;
        }
        EndNotify(outermost);
    }

private:
    struct Entry
    {
        TIArgCommand<Arg>* command; // null once removed during a notification
        bool running;
        Entry* next;
    };

    // Entries are only marked during a notification and freed when it ends.
    void RemoveAll(TIArgCommand<Arg>* command)
    {
        for (Entry* entry = m_first; entry; entry = entry->next)
        {
            if (entry->command == command)
            {
                entry->command = nullptr;
                m_hasRemoved = true;
            }
        }
        if (m_depth == 0 && m_hasRemoved)
            FreeEntries(true);
    }

    void EndNotify(bool outermost)
    {
        --m_depth;
        if (!outermost)
            return;
        m_destroyedFlag = nullptr;
        for (Entry* entry = m_first; entry; entry = entry->next)
            entry->running = false;
        if (m_hasRemoved)
            FreeEntries(true);
    }

    // Frees every entry, or only those marked as removed.
    void FreeEntries(bool removedOnly)
    {
        Entry* previous = nullptr;
        Entry* entry = m_first;
        while (entry)
        {
            Entry* next = entry->next;
            if (!removedOnly || !entry->command)
            {
                (previous ? previous->next : m_first) = next;
                if (m_last == entry)
                    m_last = previous;
                delete entry;
            }
            else
                previous = entry;
            entry = next;
        }
        m_hasRemoved = false;
    }

    Entry* m_first = nullptr;
    Entry* m_last = nullptr;
    int m_depth = 0;
    bool m_hasRemoved = false;
    bool* m_destroyedFlag = nullptr;
};

} // namespace Velmo::Core
