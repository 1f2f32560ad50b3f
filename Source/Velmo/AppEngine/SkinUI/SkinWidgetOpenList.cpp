/*
 * Keeps show commands and nested lists in order and retries the unfinished ones on each run.
 * Opening a list only sets flags; entries run through Execute, or at once when a nested list joins
 * an open one. Reset makes finished entries run again.
 */
#include "Velmo/AppEngine/SkinUI/SkinWidgetOpenList.h"

namespace Velmo::AppEngine
{

bool CWidgetOpenList::RunNested(ISkinWidgetOpenList* list)
{
    // The list interface has no Execute, hence the cast; a null list also ends up as false.
    auto* command = dynamic_cast<Core::TIReturnCommand<bool>*>(list);
    return command != nullptr && command->Execute();
}

void CWidgetOpenList::AddCommand(Core::TIReturnCommand<bool>* command)
{
    SEntry entry;
    entry.command.reset(command);
    entries.push_back(std::move(entry));
    ++count;
}

void CWidgetOpenList::AddOpenList(ISkinWidgetOpenList* list)
{
    SEntry entry;
    entry.list = list;
    entries.push_back(std::move(entry));
    ++count;
    if (open && list != nullptr && list != this)
        entries.back().done = RunNested(list);
}

void CWidgetOpenList::RemoveOpenList(ISkinWidgetOpenList* list)
{
    // The command test keeps a null argument from matching a command entry, whose list is null
    // too.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!it->command && it->list == list)
        {
            entries.erase(it);
            --count;
            return;
        }
}

void CWidgetOpenList::Clear()
{
    entries.clear();
    count = 0;
}

void CWidgetOpenList::Reset()
{
    for (SEntry& entry : entries)
    {
        entry.done = false;
        if (entry.list != nullptr && entry.list != this)
            entry.list->Reset();
    }
}

void CWidgetOpenList::SetOpen(bool value)
{
    open = value;
    for (SEntry& entry : entries)
        if (entry.list != nullptr && entry.list != this)
            entry.list->SetOpen(value);
}

bool CWidgetOpenList::Execute()
{
    if (!open)
        return false;
    bool all = true;
    for (SEntry& entry : entries)
    {
        if (entry.done)
            continue;
        if (entry.command)
            entry.done = entry.command->Execute();
        else if (entry.list != nullptr && entry.list != this)
            entry.done = RunNested(entry.list);
        else
            entry.done = false;
        // Combined after the run, so one failure does not stop later entries: if only the second
        // of three fails, the next run executes just that one.
        all = all && entry.done;
    }
    return all;
}

} // namespace Velmo::AppEngine
