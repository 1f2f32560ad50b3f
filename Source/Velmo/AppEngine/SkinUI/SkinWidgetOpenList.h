#pragma once

#include <list>
#include <memory>

#include "Velmo/Core/Command.h"

namespace Velmo::AppEngine
{

// Where a skin queues the commands that show its windows and widgets once the whole skin
// is built. Lists nest: a skin window's list sits as an entry in its parent's list.
class ISkinWidgetOpenList
{
public:
    // Appends the command, not done yet; the list owns it from then on.
    virtual void AddCommand(Core::TIReturnCommand<bool>* command) = 0;
    // Appends a nested list (not owned); an open list runs it at once.
    virtual void AddOpenList(ISkinWidgetOpenList* list) = 0;
    // Unlinks the first entry holding the list, without destroying the list.
    virtual void RemoveOpenList(ISkinWidgetOpenList* list) = 0;
    // Every entry becomes not done again; nested lists are reset too.
    virtual void Reset() = 0;
    virtual bool IsOpen() const = 0;
    // Stores the flag and passes it to every nested list, in order.
    virtual void SetOpen(bool open) = 0;
    virtual ~ISkinWidgetOpenList() = default;
};

// The open list of a skin or of one of its windows (the one list type of both: the skin
// data's root list and the handler's lists). Running it (Execute) runs each entry until that
// entry has succeeded once; a closed list runs nothing and answers false. GUI thread.
class CWidgetOpenList : public virtual ISkinWidgetOpenList, public virtual Core::TIReturnCommand<bool>
{
public:
    CWidgetOpenList() = default;
    CWidgetOpenList(const CWidgetOpenList&) = delete;
    CWidgetOpenList& operator=(const CWidgetOpenList&) = delete;
    ~CWidgetOpenList() override = default;

    void AddCommand(Core::TIReturnCommand<bool>* command) override;
    void AddOpenList(ISkinWidgetOpenList* list) override;
    void RemoveOpenList(ISkinWidgetOpenList* list) override;
    void Reset() override;
    bool IsOpen() const override { return open; }
    void SetOpen(bool value) override;
    // Runs every entry not done yet; true when all of them are done.
    bool Execute() override;

    int GetCount() const { return count; }
    // Empties the list: owned commands are destroyed, nested lists only unlinked.
    void Clear();

private:
    // A nested list runs through its command interface; one without it counts as not done.
    static bool RunNested(ISkinWidgetOpenList* list);

    struct SEntry
    {
        std::unique_ptr<Core::TIReturnCommand<bool>> command;
        ISkinWidgetOpenList* list = nullptr;
        bool done = false;
    };
    std::list<SEntry> entries;
    int count = 0;
    bool open = true;
};

namespace SkinUI
{
using CWidgetOpenList = AppEngine::CWidgetOpenList;
} // namespace SkinUI

} // namespace Velmo::AppEngine
