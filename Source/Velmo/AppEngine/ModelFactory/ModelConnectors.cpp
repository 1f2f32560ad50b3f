/*
 * Hooks commands onto events and undoes it on an explicit Disconnect. The group listener sends the
 * objects already present and those that arrive later through the same handler. Removal computes
 * the member name again from the entry instead of remembering it, so both patterns must stay
 * unchanged while connected.
 */
#include "Velmo/AppEngine/ModelFactory/ModelConnectors.h"

#include <cstring>
#include <memory>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/Wildcard.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine
{

CEventConnector::CEventConnector(Core::IEventProvider* event, Core::ICommand* listener)
    : event(event), listener(listener)
{
    // The same test guards Disconnect, so a connector with either pointer null does nothing at
    // both ends.
    if (event != nullptr && listener != nullptr)
        event->AddListener(*listener);
}

void CEventConnector::Disconnect()
{
    if (event != nullptr && listener != nullptr)
        event->RemoveListener(*listener);
}

// The alias falls back to this->pattern because the parameter of that name may be null; the member
// is declared earlier and so is already set.
CGroupModelListener::CGroupModelListener(Runtime::IConstDynamicObjectsDictionary* dictionary,
                                         DataModel::IObjectsGroup* group, const char* pattern, const char* alias)
    : dictionary(dictionary), group(group), pattern(pattern != nullptr ? pattern : ""),
      aliasPattern(alias != nullptr && *alias != '\0' ? alias : this->pattern)
{
}

bool CGroupModelListener::Connect()
{
    if (dictionary == nullptr || group == nullptr)
        return false;
    // A repeated call must not register the two commands twice.
    if (connected)
        return true;
    // The names first: adding to the group must not run while the dictionary is walked.
    for (const std::string& name : NamesOf(*dictionary))
    {
        Entry entry{name.c_str(), dictionary->Find(name.c_str())};
        OnObjectAdded(entry);
    }
    dictionary->GetObjectAddedEvent().AddListener(onAdded);
    dictionary->GetObjectRemovedEvent().AddListener(onRemoved);
    connected = true;
    return true;
}

void CGroupModelListener::Disconnect()
{
    if (dictionary != nullptr && connected)
    {
        dictionary->GetObjectAddedEvent().RemoveListener(onAdded);
        dictionary->GetObjectRemovedEvent().RemoveListener(onRemoved);
    }
    connected = false;
    // Clearing both pointers makes the disconnect final: a later Connect returns false and a late
    // handler call does nothing.
    dictionary = nullptr;
    group = nullptr;
}

bool CGroupModelListener::AliasOf(const Entry& entry, std::string& alias) const
{
    if (entry.object == nullptr || entry.name == nullptr ||
        !CoreUtilities::WildcardMatch(entry.name, pattern.c_str(), true, '\0'))
        return false;
    // A pattern that matches the group's own id must not make it a member of itself.
    if (entry.object->GetInterface(DataModel::InterfaceIds::ObjectsGroup) == static_cast<void*>(group))
        return false;
    // Equal patterns mean no renaming, so the name is used as it is.
    if (aliasPattern == pattern)
    {
        alias = entry.name;
        return true;
    }
    Core::CCharString renamed;
    // With pattern "eq_*" and alias "band_*", the object "eq_1" joins as "band_1".
    CoreUtilities::RewriteByWildcard(renamed, entry.name, pattern.c_str(), aliasPattern.c_str(), '*', false);
    alias = renamed.GetCString() != nullptr ? renamed.GetCString() : "";
    return !alias.empty();
}

void CGroupModelListener::OnObjectAdded(Entry& entry)
{
    std::string alias;
    if (group != nullptr && AliasOf(entry, alias))
        group->AddObject(alias.c_str(), entry.object);
}

// AliasOf queries the object's interfaces, so the object must still be alive when the removal
// event fires.
void CGroupModelListener::OnObjectRemoved(Entry& entry)
{
    std::string alias;
    if (group != nullptr && AliasOf(entry, alias))
        group->RemoveObject(alias.c_str());
}

} // namespace Velmo::AppEngine
