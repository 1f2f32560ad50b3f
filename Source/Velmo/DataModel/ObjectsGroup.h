#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::DataModel
{

class IDestroyNotifier;

// Read side of a group of model objects: its descriptor and its content.
class IConstObjectsGroup : public virtual Core::IDisconnect,
                           public virtual Core::IValueChangedEventProvider,
                           public virtual Core::IConstCapture
{
public:
    static constexpr char InterfaceId[] = "{0779F8E6-34E0-4DA5-9307-ECC37BE0FA8A}";

    virtual const IConstObjectInfo& GetInfo() const = 0;
    virtual const IConstObjectInfo& GetInfo() = 0;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetContent() const = 0;
};

// Write side: objects are added to and removed from the content.
class IObjectsGroup : public virtual IConstObjectsGroup, public virtual Core::ICapture
{
public:
    static constexpr char InterfaceId[] = "{12663D68-42B5-49C5-B0FD-980E2E9CC844}";

    virtual bool AddObject(const char* id, Runtime::IDynamicObject* object) = 0;
    virtual void RemoveObject(const char* id) = 0;
    using IConstObjectsGroup::GetContent;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetContent() = 0;
};

// A named set of model objects handled as one. Members are kept by id and not owned. The
// group relays every member's value change as its own, is capturing while any member is,
// and begins or ends a capture on every member at once.
//
// A member must leave the group before it dies; a member that announces its destruction
// (IDestroyNotifier, found from its capture or value-changed face) leaves by itself.
// Runs on the thread that changes its members; no lock. Not copyable.
class CObjectsGroup : public virtual IObjectsGroup
{
public:
    CObjectsGroup();
    CObjectsGroup(const CObjectsGroup&) = delete;
    CObjectsGroup& operator=(const CObjectsGroup&) = delete;
    ~CObjectsGroup() override;

    // The group's own descriptor (name, comment, metadata).
    IObjectInfo& GetWritableInfo() { return info; }

    const IConstObjectInfo& GetInfo() const override { return info; }
    const IConstObjectInfo& GetInfo() override { return info; }
    const Runtime::IConstDynamicObjectsDictionary& GetContent() const override { return content; }
    const Runtime::IConstDynamicObjectsDictionary& GetContent() override { return content; }

    // A null object or a taken id fails and changes nothing.
    bool AddObject(const char* id, Runtime::IDynamicObject* object) override;
    void RemoveObject(const char* id) override;
    // Removes every member; the members themselves are untouched.
    void Disconnect() override;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captureCount > 0; }
    void BeginCapture() override;
    void EndCapture() override;

private:
    // The listeners on one member. Each member has its own capture listeners so that the
    // group knows what a member contributes to the capture count when the member dies.
    struct SMember
    {
        CObjectsGroup* group = nullptr;
        std::string id;
        Core::IValueChangedEventProvider* valueChanged = nullptr;
        Core::IConstCapture* capture = nullptr;
        IDestroyNotifier* notifier = nullptr;
        int counted = 0; // captures of this member counted by the group
        Core::TCommand<SMember> onCaptureBegin;
        Core::TCommand<SMember> onCaptureEnd;
        Core::TCommand<SMember> onDestroyed;
        void OnCaptureBegin();
        void OnCaptureEnd();
        void OnDestroyed();
    };

    void OnObjectAdded(Runtime::IConstDynamicObjectsDictionary::Entry& entry);
    void OnObjectRemoved(Runtime::IConstDynamicObjectsDictionary::Entry& entry);
    void OnMemberValueChanged();
    void CountIn();
    void CountOut();
    // Takes the listeners of the member filed under `id` off its events and forgets it;
    // false when no such member is known.
    bool ReleaseMember(const char* id, bool countOut);
    void OnMemberDestroyed(SMember& member);
    void Capture(bool begin);

    CObjectInfo info;
    Runtime::CDynamicObjectsDictionary content;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::TArgCommand<CObjectsGroup, Runtime::IConstDynamicObjectsDictionary::Entry&> onObjectAdded;
    Core::TArgCommand<CObjectsGroup, Runtime::IConstDynamicObjectsDictionary::Entry&> onObjectRemoved;
    Core::TCommand<CObjectsGroup> onMemberValueChanged;
    int captureCount = 0;
    std::vector<std::unique_ptr<SMember>> members;
};

} // namespace Velmo::DataModel
