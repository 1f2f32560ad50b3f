/*
 * Wraps an inner dictionary and adds a log for refused entries, a parent that only Find consults,
 * and an optional memory budget. Add charges the budget before the object goes in; Remove, Detach
 * and Clear give the charge back. Those three look up or count the entries before the inner
 * dictionary drops them, because afterwards nothing tells how much to release.
 */
#include "Velmo/AppEngine/AppObjectsDictionary.h"

#include <memory>
#include <string>

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/Ownership.h"

namespace Velmo::AppEngine
{

CAppObjectsDictionary::CAppObjectsDictionary(Core::IMessageLog* log,
                                             const Runtime::IConstDynamicObjectsDictionary* parent)
    : m_messageLog(log), m_parent(parent)
{
}

CAppObjectsDictionary::~CAppObjectsDictionary() = default;

Runtime::IDynamicObject* CAppObjectsDictionary::Detach(const char* id, int& ownership)
{
    // Must come before the detach, while the entry can still be found. An unknown id releases
    // nothing, and an id held only by the parent counts as unknown.
    if (m_budget != nullptr && m_dictionary.Find(id) != nullptr)
        m_budget->Release(m_bytesPerObject);
    return m_dictionary.Detach(id, ownership);
}

Core::IMessageLog* CAppObjectsDictionary::SetMessageLog(Core::IMessageLog* log)
{
    Core::IMessageLog* previous = m_messageLog;
    m_messageLog = log;
    return previous;
}

Core::IMessageLog* CAppObjectsDictionary::GetMessageLog() const
{
    return m_messageLog;
}

Runtime::IDynamicObject* CAppObjectsDictionary::Find(const char* id) const
{
    if (Runtime::IDynamicObject* own = m_dictionary.Find(id))
        return own;
    // A null id is not passed on to the parent.
    return m_parent != nullptr && id != nullptr ? m_parent->Find(id) : nullptr;
}

Containers::IIterator<Runtime::IDynamicObject>* CAppObjectsDictionary::CreateIterator() const
{
    return m_dictionary.CreateIterator();
}

Containers::IConstIterator<Runtime::IDynamicObject>* CAppObjectsDictionary::CreateConstIterator() const
{
    return m_dictionary.CreateConstIterator();
}

Containers::IConstValueIterator<const char*>* CAppObjectsDictionary::CreateNamesIterator() const
{
    return m_dictionary.CreateNamesIterator();
}

Core::TIArgEventProvider<Runtime::IConstDynamicObjectsDictionary::Entry&>& CAppObjectsDictionary::GetObjectAddedEvent()
{
    return m_dictionary.GetObjectAddedEvent();
}

Core::TIArgEventProvider<Runtime::IConstDynamicObjectsDictionary::Entry&>& CAppObjectsDictionary::GetObjectRemovedEvent()
{
    return m_dictionary.GetObjectRemovedEvent();
}

void CAppObjectsDictionary::Clear()
{
    if (m_budget != nullptr)
    {
        // Every entry gives its charge back (the budget may be shared with other models).
        int64_t count = 0;
        // Counted before the inner Clear empties the dictionary: 100 entries at 2048 bytes give
        // back 204800.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_dictionary.CreateNamesIterator());
        if (names)
            for (names->Begin(); !names->IsAtEnd(); names->Next())
                ++count;
        m_budget->Release(count * m_bytesPerObject);
    }
    m_dictionary.Clear();
}

void CAppObjectsDictionary::SetMemoryBudget(CSkinMemoryBudget* budget, int64_t bytesPerObject)
{
    // Releases use the size set at that moment, so changing the budget or size while entries exist
    // would give back something other than what they were charged.
    m_budget = budget;
    m_bytesPerObject = bytesPerObject;
}

bool CAppObjectsDictionary::Add(const char* id, Runtime::IDynamicObject* object, int ownership)
{
    // Looks at own entries only, so an id the parent holds can be added here and then hides the
    // parent's object. A duplicate is not charged, since the inner dictionary will refuse it.
    const bool present = m_dictionary.Find(id) != nullptr;
    if (m_budget != nullptr && object != nullptr && !present)
    {
        // Read before Charge so that it tells the state prior to this object; later refusals find
        // the budget already exceeded and stay silent.
        const bool first = !m_budget->WasExceeded();
        if (!m_budget->Charge(m_bytesPerObject))
        {
            // Refused like a duplicate: an owned object goes with its holder.
            const Core::TOwnership<Runtime::IDynamicObject> holder(object, ownership);
            if (first && m_messageLog != nullptr)
                m_messageLog->LogMessage(Core::IMessageLog::MessageError,
                                         ("Skin too large: its objects and pictures would take more than " +
                                          std::to_string(m_budget->GetLimit() / (1024 * 1024)) + " MiB")
                                             .c_str(),
                                         0);
            return false;
        }
    }
    // The dictionary refuses an id that is null, empty or present. The message is made before
    // the object (which may own the id) can be destroyed by that refusal, and only then.
    std::string text;
    if (m_messageLog != nullptr && (id == nullptr || id[0] == 0 || present))
        text = std::string("'") + (id != nullptr ? id : "") + "' : this object identifier already exists, use another identifier.";
    const bool added = m_dictionary.Add(id, object, ownership);
    if (!added && m_messageLog != nullptr)
        m_messageLog->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    return added;
}

void CAppObjectsDictionary::Remove(const char* id)
{
    if (m_budget != nullptr && m_dictionary.Find(id) != nullptr)
        m_budget->Release(m_bytesPerObject);
    m_dictionary.Remove(id);
}

} // namespace Velmo::AppEngine
