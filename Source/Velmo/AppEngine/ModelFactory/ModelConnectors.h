#pragma once

// Small run-time objects that bind model objects to each other once a skin is parsed: a
// command kept on an event, a group kept in step with the objects whose ids match a
// pattern, and the command that opens the URL held by a string object. The skin model
// disconnects them before it destroys them; none of them unregisters in its destructor.
// They run on the thread that fires their events; no lock.

#include <functional>
#include <string>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"

namespace Velmo::Core
{
class IEventProvider;
}

namespace Velmo::DataModel
{
class IObjectsGroup;
}

namespace Velmo::AppEngine
{

// Keeps one listener on one event from construction until Disconnect; owns neither.
class CEventConnector : public virtual Core::IDisconnect
{
public:
    CEventConnector(Core::IEventProvider* event, Core::ICommand* listener);
    CEventConnector(const CEventConnector&) = delete;
    CEventConnector& operator=(const CEventConnector&) = delete;

    void Disconnect() override;

private:
    Core::IEventProvider* event;
    Core::ICommand* listener;
};

// Keeps a group in step with every object of a dictionary whose name matches `pattern`
// ("*" any run, "?" one character, case-sensitive): each joins the group under the alias
// that the rename of `pattern` into `aliasPattern` gives, and leaves it when it leaves the
// dictionary. Inert until Connect; objects already in the group stay after Disconnect.
class CGroupModelListener : public virtual Core::IDisconnect
{
public:
    using Entry = Runtime::IConstDynamicObjectsDictionary::Entry;

    // An empty or null alias keeps every member under its own name.
    CGroupModelListener(Runtime::IConstDynamicObjectsDictionary* dictionary, DataModel::IObjectsGroup* group,
                        const char* pattern, const char* alias);
    CGroupModelListener(const CGroupModelListener&) = delete;
    CGroupModelListener& operator=(const CGroupModelListener&) = delete;

    // Adds the matching objects now in the dictionary, then follows it. False without a
    // dictionary or a group.
    bool Connect();
    void Disconnect() override;

    void OnObjectAdded(Entry& entry);
    void OnObjectRemoved(Entry& entry);

private:
    // The member name of a matching entry; false when the entry does not match.
    bool AliasOf(const Entry& entry, std::string& alias) const;

    Core::TArgCommand<CGroupModelListener, Entry&> onAdded{this, &CGroupModelListener::OnObjectAdded};
    Core::TArgCommand<CGroupModelListener, Entry&> onRemoved{this, &CGroupModelListener::OnObjectRemoved};
    Runtime::IConstDynamicObjectsDictionary* dictionary;
    DataModel::IObjectsGroup* group;
    std::string pattern;
    std::string aliasPattern;
    bool connected = false;
};

} // namespace Velmo::AppEngine
