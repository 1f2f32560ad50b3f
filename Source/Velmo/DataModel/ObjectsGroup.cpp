/*
 * Connects each object that enters the content dictionary to the group, and disconnects it when it
 * leaves. AddObject and RemoveObject touch only the dictionary, whose added and removed events
 * lead to OnObjectAdded and ReleaseMember; these keep the member records in step. Members' value
 * changes are passed on directly, while their capture begins and ends go through the records into
 * captureCount.
 */
#include "Velmo/DataModel/ObjectsGroup.h"

#include <algorithm>

#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::DataModel
{

CObjectsGroup::CObjectsGroup()
    : onObjectAdded(this, &CObjectsGroup::OnObjectAdded), onObjectRemoved(this, &CObjectsGroup::OnObjectRemoved),
      onMemberValueChanged(this, &CObjectsGroup::OnMemberValueChanged)
{
    content.GetObjectAddedEvent().AddListener(onObjectAdded);
    content.GetObjectRemovedEvent().AddListener(onObjectRemoved);
}

CObjectsGroup::~CObjectsGroup()
{
    // Cleared while the removal listener is still attached, so that OnObjectRemoved can take the
    // group's listeners off members that live on.
    content.Clear();
    content.GetObjectAddedEvent().RemoveListener(onObjectAdded);
    content.GetObjectRemovedEvent().RemoveListener(onObjectRemoved);
}

bool CObjectsGroup::AddObject(const char* id, Runtime::IDynamicObject* object)
{
    return object != nullptr && content.Add(id, object, 0);
}

void CObjectsGroup::RemoveObject(const char* id)
{
    content.Remove(id);
}

void CObjectsGroup::Disconnect()
{
    content.Clear();
}

void CObjectsGroup::Capture(bool begin)
{
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(content.CreateIterator());
    if (!objects)
        return;
    // captureCount is not touched here: it follows the begin and end events that the members raise
    // in response. Three idle members that each announce a begin take it from 0 to 3, with one
    // begin for the group.
    for (objects->Begin(); !objects->IsAtEnd(); objects->Next())
    {
        Runtime::IDynamicObject* object = objects->Get();
        auto* capture = object ? static_cast<Core::ICapture*>(object->GetInterface(InterfaceIds::Capture)) : nullptr;
        if (capture == nullptr)
            continue;
        if (begin)
            capture->BeginCapture();
        else
            capture->EndCapture();
    }
}

void CObjectsGroup::BeginCapture()
{
    Capture(true);
}

void CObjectsGroup::EndCapture()
{
    Capture(false);
}

void CObjectsGroup::OnObjectAdded(Runtime::IConstDynamicObjectsDictionary::Entry& entry)
{
    if (entry.object == nullptr)
        return;
    // On the heap because the commands below keep the record's address, which must stay the same
    // when the pointer moves into the vector and when the vector grows.
    auto member = std::make_unique<SMember>();
    member->group = this;
    member->id = entry.name;
    member->valueChanged = static_cast<Core::IValueChangedEventProvider*>(
        entry.object->GetInterface(InterfaceIds::ValueChangedEventProvider));
    member->capture = static_cast<Core::IConstCapture*>(entry.object->GetInterface(InterfaceIds::ConstCapture));
    member->onCaptureBegin = Core::TCommand<SMember>(member.get(), &SMember::OnCaptureBegin);
    member->onCaptureEnd = Core::TCommand<SMember>(member.get(), &SMember::OnCaptureEnd);
    member->onDestroyed = Core::TCommand<SMember>(member.get(), &SMember::OnDestroyed);

    if (member->capture != nullptr)
        member->notifier = dynamic_cast<IDestroyNotifier*>(member->capture);
    if (member->notifier == nullptr && member->valueChanged != nullptr)
        member->notifier = dynamic_cast<IDestroyNotifier*>(member->valueChanged);

    if (member->valueChanged != nullptr)
        member->valueChanged->GetValueChangedEvent().AddListener(onMemberValueChanged);
    if (member->capture != nullptr)
    {
        member->capture->GetCaptureBeginEvent().AddListener(member->onCaptureBegin);
        member->capture->GetCaptureEndEvent().AddListener(member->onCaptureEnd);
    }
    if (member->notifier != nullptr)
        member->notifier->GetDestroyEvent().AddListener(member->onDestroyed);

    SMember& added = *member;
    members.push_back(std::move(member));
    // A member that joins while captured announced its begin before the group listened. Left
    // uncounted, its end would take the count from 0 to -1, and the next begin would only bring it
    // back to 0, unannounced.
    if (added.capture != nullptr && added.capture->IsCapturing())
        added.OnCaptureBegin();
}

void CObjectsGroup::OnObjectRemoved(Runtime::IConstDynamicObjectsDictionary::Entry& entry)
{
    ReleaseMember(entry.name, true);
}

bool CObjectsGroup::ReleaseMember(const char* id, bool countOut)
{
    const auto found = std::find_if(members.begin(), members.end(),
                                    [id](const std::unique_ptr<SMember>& m) { return m->id == id; });
    if (found == members.end())
        return false;
    // Taken out of the list first, so a listener that CountOut notifies finds no record under this
    // id. The local pointer keeps the commands alive while they are taken off the events.
    std::unique_ptr<SMember> member = std::move(*found);
    members.erase(found);

    if (member->valueChanged != nullptr)
        member->valueChanged->GetValueChangedEvent().RemoveListener(onMemberValueChanged);
    if (member->capture != nullptr)
    {
        member->capture->GetCaptureBeginEvent().RemoveListener(member->onCaptureBegin);
        member->capture->GetCaptureEndEvent().RemoveListener(member->onCaptureEnd);
    }
    if (member->notifier != nullptr)
        member->notifier->GetDestroyEvent().RemoveListener(member->onDestroyed);

    if (countOut && member->capture != nullptr && member->capture->IsCapturing())
        CountOut();
    return true;
}

void CObjectsGroup::OnMemberDestroyed(SMember& member)
{
    // A dying member is not asked whether it is captured: the captures it began and did
    // not end are counted out, then its entry leaves the content (the record is gone, so
    // the removal asks it nothing).
    const std::string id = member.id;
    // Copied, like the id, because ReleaseMember destroys the record. With 2 counted here and a
    // group count of 3, the loop leaves 1 and no end is announced.
    int counted = member.counted;
    ReleaseMember(id.c_str(), false);
    for (; counted > 0; --counted)
        CountOut();
    content.Remove(id.c_str());
}

void CObjectsGroup::OnMemberValueChanged()
{
    valueChangedEvent.Notify();
}

void CObjectsGroup::CountIn()
{
    // The count has already moved when listeners run, so IsCapturing is true inside a begin
    // notification and, through CountOut, false inside an end.
    if (captureCount++ == 0)
        captureBeginEvent.Notify();
}

void CObjectsGroup::CountOut()
{
    if (captureCount-- == 1)
        captureEndEvent.Notify();
}

void CObjectsGroup::SMember::OnCaptureBegin()
{
    // Raised before the group notifies: if a listener destroys this member, OnMemberDestroyed must
    // already know of the capture to count it out.
    ++counted;
    group->CountIn();
}

void CObjectsGroup::SMember::OnCaptureEnd()
{
    // Lowered first for the same reason, or a member destroyed during the end notification would
    // have this capture counted out twice.
    --counted;
    group->CountOut();
}

void CObjectsGroup::SMember::OnDestroyed()
{
    group->OnMemberDestroyed(*this);
}

} // namespace Velmo::DataModel
