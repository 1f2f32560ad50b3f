#pragma once

#include <atomic>
#include <memory>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Value.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/DataModel/CaptureObjectProxy.h"
#include "Velmo/DataModel/ProxyLifetime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel
{

namespace Detail
{
// Value type and descriptor interface of a capture object's read interface.
template <class C>
struct TCaptureInterfaceTraits;

template <class T, class Info>
struct TCaptureInterfaceTraits<TIConstCaptureObject<T, Info>>
{
    using ValueType = T;
    using IConstInfo = Info;
};
} // namespace Detail

// Read-only multi-thread proxy of a capture object C that lives on the thread
// of `objectInvoker`. It keeps copies of the value, the value text and the
// descriptor (CInfo), fetched lazily from the object's thread on the first
// read after a change, and relays the object's changes and captures to its
// own listeners on the thread of `proxyInvoker`. With a null proxyInvoker the
// proxy polls: nothing is posted, and pending changes are delivered when a
// reader calls GetValue, GetValueAsText or IsCapturing (GetInfo only
// refreshes the descriptor, silently), or when anybody calls UpdateValue.
//
// Thread rules: clients, the proxy's listeners and UpdateValue run on the
// proxy's thread; the listeners registered on the object only set flags and
// post commands. Reads hold the proxy's lock while they wait for the object's
// thread, and the object's thread never waits for that lock. The object and
// both invokers outlive the proxy. Commands still queued for the proxy's
// thread when it is destroyed do nothing. Destroy the proxy on its own thread
// (or any thread but the object's). Not copyable.
template <class C, class CInfo>
class TConstCaptureObjectMTProxy : public virtual TIConstCaptureObjectProxy<C>
{
public:
    using ValueType = typename Detail::TCaptureInterfaceTraits<C>::ValueType;
    using IConstInfo = typename Detail::TCaptureInterfaceTraits<C>::IConstInfo;
    using Kind = TCaptureObjectKind<IConstInfo>;

    // Registers on the object and copies its value and descriptor on the
    // object's thread before returning.
    TConstCaptureObjectMTProxy(C* object, System::IThreadInvoker* proxyInvoker, System::IThreadInvoker* objectInvoker);
    TConstCaptureObjectMTProxy(const TConstCaptureObjectMTProxy&) = delete;
    TConstCaptureObjectMTProxy& operator=(const TConstCaptureObjectMTProxy&) = delete;
    ~TConstCaptureObjectMTProxy() override;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }

    // For the text and reference kinds the result points into the proxy's
    // copy and stays valid until the next refresh.
    ValueType GetValue() const override;
    bool IsCapturing() const override;
    // The descriptor copy; notifications of its change come only through
    // UpdateValue.
    const IConstInfo& GetInfo() const override;
    IConstInfo& GetInfo() override;
    // A new copy of the cached text (delete[]); null when the object gives none.
    char* GetValueAsText() const override;

    void UpdateValue() override { DeliverPending(); }
    // Under the lock, so that no refresh or delivery is half done when it
    // returns.
    void EnableUpdate(bool enable) override;

protected:
    using Self = TConstCaptureObjectMTProxy<C, CInfo>;

    // The const reads refresh the copies; the proxy's state is the cache of
    // another object, not part of its observable constness.
    Self* Mutable() const { return const_cast<Self*>(this); }
    bool IsPolling() const { return proxyInvoker == nullptr; }

    // Runs a new command bound to `method` on the object's thread and waits;
    // false when the invoker refused it.
    bool RunOnObjectThread(void (Self::*method)());

    // On the proxy's thread.
    void DeliverPending();
    void SyncCapture();
    void Refresh(std::atomic<bool>& stale, Core::ICommand& copyCommand);
    void RefreshValue() { Refresh(valueStale, copyValueCommand); }
    void RefreshInfo() { Refresh(infoStale, copyInfoCommand); }
    void RefreshText() { Refresh(textStale, copyTextCommand); }

    // On the object's thread.
    void SetUp();
    void TearDown();
    void CopyValue();
    void CopyText();
    void CopyInfo();
    void OnObjectValueChanged();
    void OnObjectInfoChanged();
    void OnObjectCaptureBegin();
    void OnObjectCaptureEnd();
    void PostToProxy(Core::ICommand& command);

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    System::IThreadInvoker* const proxyInvoker;
    System::IThreadInvoker* const objectInvoker;
    Core::TValue<ValueType, Core::CEventProvider, typename Kind::Equal> value;
    CInfo info;
    Core::CEventProvider* infoEvent; // the copy's info-changed event, switched off while copying

    // Shared between the two threads; see the listeners and the refreshes.
    std::atomic<bool> valueStale{true};
    std::atomic<bool> infoStale{true};
    std::atomic<bool> textStale{true};
    std::atomic<bool> valueChangePending{false};
    std::atomic<bool> infoChangePending{false};
    std::atomic<bool> captured{false};
    std::atomic<bool> objectCaptured{false};
    std::atomic<bool> updatesEnabled{true};
    // Set on the object's thread while the proxy writes into the object: the
    // object's own notifications then only mark the copies and post nothing.
    std::atomic<bool> writing{false};
    // The object's current capture was begun through this proxy (writable
    // proxies only); cleared when the object's capture ends.
    std::atomic<bool> ownCapture{false};

    std::unique_ptr<char[]> valueText;
    C* const object;

    Core::ICommand* valueListener = nullptr;
    Core::ICommand* captureBeginListener = nullptr;
    Core::ICommand* captureEndListener = nullptr;
    Core::ICommand* infoListener = nullptr;

    // Bound to non-virtual members: a queued command may run while a derived
    // proxy is being destroyed on another thread.
    Core::TCommand<Self> updateCommand;
    Core::TCommand<Self> captureSyncCommand;
    Core::TCommand<Self> copyValueCommand;
    Core::TCommand<Self> copyTextCommand;
    Core::TCommand<Self> copyInfoCommand;

    System::CCriticalSection lock;
    CProxyLifetime lifetime;
};

template <class C, class CInfo>
TConstCaptureObjectMTProxy<C, CInfo>::TConstCaptureObjectMTProxy(C* object, System::IThreadInvoker* proxyInvoker,
                                                                 System::IThreadInvoker* objectInvoker)
    : proxyInvoker(proxyInvoker),
      objectInvoker(objectInvoker),
      infoEvent(&dynamic_cast<Core::CEventProvider&>(info.GetInfoChangedEvent())),
      object(object),
      updateCommand(this, &Self::DeliverPending),
      captureSyncCommand(this, &Self::SyncCapture),
      copyValueCommand(this, &Self::CopyValue),
      copyTextCommand(this, &Self::CopyText),
      copyInfoCommand(this, &Self::CopyInfo)
{
    RunOnObjectThread(&Self::SetUp);
    if (captured.load())
        captureBeginEvent.Notify();
}

template <class C, class CInfo>
TConstCaptureObjectMTProxy<C, CInfo>::~TConstCaptureObjectMTProxy()
{
    lifetime.Withdraw();
    // An invoker that refuses no longer runs its thread's commands, so the
    // listeners can be taken off the object here; left behind they would
    // call into a destroyed proxy.
    if (!RunOnObjectThread(&Self::TearDown))
        TearDown();
}

template <class C, class CInfo>
auto TConstCaptureObjectMTProxy<C, CInfo>::GetValue() const -> ValueType
{
    Self* self = Mutable();
    if (IsPolling())
        self->DeliverPending();
    self->RefreshValue();
    return value.GetValue();
}

template <class C, class CInfo>
bool TConstCaptureObjectMTProxy<C, CInfo>::IsCapturing() const
{
    if (IsPolling())
        Mutable()->SyncCapture();
    return captured.load();
}

template <class C, class CInfo>
auto TConstCaptureObjectMTProxy<C, CInfo>::GetInfo() const -> const IConstInfo&
{
    if (IsPolling())
        Mutable()->RefreshInfo();
    return info;
}

template <class C, class CInfo>
auto TConstCaptureObjectMTProxy<C, CInfo>::GetInfo() -> IConstInfo&
{
    if (IsPolling())
        RefreshInfo();
    return info;
}

template <class C, class CInfo>
char* TConstCaptureObjectMTProxy<C, CInfo>::GetValueAsText() const
{
    Self* self = Mutable();
    if (IsPolling())
        self->DeliverPending();
    self->RefreshText();
    return CoreUtilities::DuplicateString(valueText.get());
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::EnableUpdate(bool enable)
{
    Detail::CCaptureLockScope scope(&lock);
    updatesEnabled.store(enable);
}

template <class C, class CInfo>
bool TConstCaptureObjectMTProxy<C, CInfo>::RunOnObjectThread(void (Self::*method)())
{
    return objectInvoker->InvokeAndWait(new Core::TCommand<Self>(this, method), 1);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::DeliverPending()
{
    Detail::CCaptureLockScope scope(&lock);
    if (!updatesEnabled.load())
        return;
    // The listeners fetch the value themselves.
    if (valueChangePending.exchange(false))
        valueChangedEvent.Notify();
    if (infoChangePending.exchange(false))
    {
        RefreshInfo();
        infoEvent->Notify();
    }
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::SyncCapture()
{
    const bool now = objectCaptured.load();
    if (now == captured.load())
        return;
    captured.store(now);
    if (now)
        captureBeginEvent.Notify();
    else
        captureEndEvent.Notify();
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::Refresh(std::atomic<bool>& stale, Core::ICommand& copyCommand)
{
    if (!stale.load())
        return;
    Detail::CCaptureLockScope scope(&lock);
    if (updatesEnabled.load())
        objectInvoker->InvokeAndWait(&copyCommand, 0);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::SetUp()
{
    captureBeginListener = new Core::TCommand<Self>(this, &Self::OnObjectCaptureBegin);
    object->GetCaptureBeginEvent().AddListener(captureBeginListener);
    captureEndListener = new Core::TCommand<Self>(this, &Self::OnObjectCaptureEnd);
    object->GetCaptureEndEvent().AddListener(captureEndListener);
    valueListener = new Core::TCommand<Self>(this, &Self::OnObjectValueChanged);
    object->GetValueChangedEvent().AddListener(valueListener);
    infoListener = new Core::TCommand<Self>(this, &Self::OnObjectInfoChanged);
    static_cast<const C*>(object)->GetInfo().GetInfoChangedEvent().AddListener(infoListener);

    CopyValue();
    CopyInfo();
    const bool capturing = object->IsCapturing();
    captured.store(capturing);
    objectCaptured.store(capturing);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::TearDown()
{
    if (captureBeginListener)
        object->GetCaptureBeginEvent().RemoveListener(captureBeginListener, true);
    if (captureEndListener)
        object->GetCaptureEndEvent().RemoveListener(captureEndListener, true);
    if (valueListener)
        object->GetValueChangedEvent().RemoveListener(valueListener, true);
    if (infoListener)
        static_cast<const C*>(object)->GetInfo().GetInfoChangedEvent().RemoveListener(infoListener, true);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::CopyValue()
{
    value.SetValue(object->GetValue());
    valueStale.store(false);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::CopyText()
{
    valueText.reset(object->GetValueAsText());
    textStale.store(false);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::CopyInfo()
{
    infoEvent->EnableNotifications(false);
    info.CopyFrom(&static_cast<const C*>(object)->GetInfo());
    infoEvent->EnableNotifications(true);
    infoStale.store(false);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::OnObjectValueChanged()
{
    // Stale before pending: a delivery that sees the change must also fetch it.
    textStale.store(true);
    valueStale.store(true);
    valueChangePending.store(true);
    PostToProxy(updateCommand);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::OnObjectInfoChanged()
{
    infoStale.store(true);
    infoChangePending.store(true);
    PostToProxy(updateCommand);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::OnObjectCaptureBegin()
{
    objectCaptured.store(true);
    // A capture begun through this proxy has been announced already.
    if (captured.load())
        return;
    PostToProxy(captureSyncCommand);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::OnObjectCaptureEnd()
{
    objectCaptured.store(false);
    ownCapture.store(false);
    if (captured.load())
        PostToProxy(captureSyncCommand);
}

template <class C, class CInfo>
void TConstCaptureObjectMTProxy<C, CInfo>::PostToProxy(Core::ICommand& command)
{
    if (proxyInvoker && !writing.load())
        lifetime.Post(*proxyInvoker, command);
}

extern template class TConstCaptureObjectMTProxy<TIConstCaptureObject<double, Objects::IConstParamInfo>,
                                                 Objects::CParamInfo>;
extern template class TConstCaptureObjectMTProxy<TIConstCaptureObject<const char*, Objects::IConstStringInfo>,
                                                 Objects::CStringInfo>;
extern template class TConstCaptureObjectMTProxy<
    TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>, Objects::CCurveInfo>;
extern template class TConstCaptureObjectMTProxy<
    TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>, Objects::CSurfaceInfo>;
extern template class TConstCaptureObjectMTProxy<
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    Objects::CCustomPropertyInfo>;

} // namespace Velmo::DataModel
