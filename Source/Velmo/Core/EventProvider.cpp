/*
 * Keeps listeners in a doubly linked list and runs them straight from it, without a snapshot, so
 * the list may change in mid-pass. Nested passes share one cursor and one current entry; Notify()
 * saves the enclosing pass's current entry in a frame on its own stack, chained to the outer
 * frames. Unlink() and the destructor walk that chain to tell suspended passes what has gone.
 */
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Core
{

CEventProvider::~CEventProvider()
{
    // The frames live on the stacks of the Notify() calls, so the flag stays readable after the
    // provider is freed.
    for (NotifyFrame* frame = m_frames; frame; frame = frame->outer)
        frame->providerDestroyed = true;
    Entry* entry = m_first;
    while (entry)
    {
        Entry* next = entry->next;
        delete entry;
        entry = next;
    }
}

void CEventProvider::AddListener(ICommand& command)
{
    AddListener(&command);
}

void CEventProvider::AddListener(ICommand* command)
{
    Entry* entry = new Entry{command, false, m_last, nullptr};
    if (m_last)
        m_last->next = entry;
    else
        m_first = entry;
    m_last = entry;
}

void CEventProvider::RemoveListener(ICommand& command)
{
    ICommand* pointer = &command;
    RemoveListener(pointer, false);
}

void CEventProvider::RemoveListener(ICommand*& command, bool destroy)
{
    if (!command)
        return;
    for (Entry* entry = m_first; entry; entry = entry->next)
    {
        if (entry->command == command)
        {
            Unlink(entry);
            // The entry is freed, so its next pointer must not be read.
            break;
        }
    }
    if (destroy)
    {
        delete command;
        command = nullptr;
    }
}

void CEventProvider::Unlink(Entry* entry)
{
    // The passes in progress must never touch the freed entry again: neither
    // the one running its listener nor any enclosing one that will restore it.
    if (m_current == entry)
        m_current = nullptr;
    for (NotifyFrame* frame = m_frames; frame; frame = frame->outer)
    {
        if (frame->savedCurrent == entry)
            frame->savedCurrent = nullptr;
    }
    // With A, B, C and A running, removing B moves the cursor on to C.
    if (m_cursor == entry)
        m_cursor = entry->next;

    if (entry->previous)
        entry->previous->next = entry->next;
    else
        m_first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        m_last = entry->previous;
    delete entry;
}

void CEventProvider::Notify()
{
    if (!m_notificationsEnabled.load(std::memory_order_relaxed))
        return;

    NotifyFrame frame{m_current, m_frames, false};
    m_frames = &frame;

    m_cursor = m_first;
    while (m_cursor)
    {
        Entry* entry = m_cursor;
        m_current = entry;
        // Advanced before Execute(), so a listener added while the last entry runs waits for the
        // next pass.
        m_cursor = entry->next;
        if (!entry->running)
        {
            entry->running = true;
            try
            {
                entry->command->Execute();
            }
            catch (...)
            {
                // Leave the provider usable: the listener can run again and
                // the enclosing pass gets its state back.
                if (!frame.providerDestroyed)
                {
                    if (m_current)
                        m_current->running = false;
                    m_current = frame.savedCurrent;
                    m_frames = frame.outer;
                }
                throw;
            }
            // No member may be touched from here on, only the local frame.
            if (frame.providerDestroyed)
                return;
            // Null when the listener removed its own entry.
            if (m_current)
                m_current->running = false;
        }
    }

    // The cursor stays null: if A of A, B, C notifies again, the inner pass runs B and C, and the
    // outer loop then ends.
    m_current = frame.savedCurrent;
    m_frames = frame.outer;
}

} // namespace Velmo::Core
