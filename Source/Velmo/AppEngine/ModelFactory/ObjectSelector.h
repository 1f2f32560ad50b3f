#pragma once

// Selectors: a model object that stands for one of several model objects of its kind (its
// targets), chosen by an index. The selector shows the selected target's value, descriptor,
// text, capture state and events as its own, so that whatever is bound to the selector
// follows the selection without being reconnected. The writable selector also passes writes
// and capture gestures on to the selected target.
//
// The targets are not owned; their model disconnects the selector (Disconnect) before it
// destroys them. A selection that would lead back to the selector (through selectors
// selecting each other) is refused with a log line: it would never end. One thread, no lock; every relayed notification runs on the notifying
// thread. Not copyable.

#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProviderWrapper.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"

namespace Velmo::DataModel
{

namespace Detail
{

// The value type and descriptor interface of a read-only model-object interface.
template <class O>
struct TSelectorKind;
template <class T, class I>
struct TSelectorKind<TIConstCaptureObject<T, I>>
{
    using Value = T;
    using ConstInfo = I;
};

// What a selector reads when nothing is selected: its own descriptor's default.
inline double SelectorDefault(const Objects::CParamInfo& info) { return info.GetDefault(); }
inline const char* SelectorDefault(const Objects::CStringInfo& info) { return info.GetDefaultValue(); }
inline const Objects::IDynamicPropertyValue& SelectorDefault(const Objects::CCustomPropertyInfo& info)
{
    return info.GetDefaultValue();
}

// What every selector tells about its selection, so that a selection that would lead back
// to the selector itself (a selector listing itself, or two listing each other) is refused.
class ISelectorChain
{
public:
    // The selected target when it is a selector, else null.
    virtual const ISelectorChain* GetSelectedSelector() const = 0;
    virtual ~ISelectorChain() = default;
};

// Whether following the selections from `start` comes to `self`.
bool LeadsBackTo(const ISelectorChain* start, const ISelectorChain* self);
// Logs a refused selection.
void ReportSelectorCycle(int index);

} // namespace Detail

template <class IConstObject, class CInfo, class TargetObject>
class TConstCaptureObjectSelector : public virtual IConstObject,
                                    public virtual Core::IDisconnect,
                                    public Detail::ISelectorChain
{
public:
    using Value = typename Detail::TSelectorKind<IConstObject>::Value;
    using ConstInfo = typename Detail::TSelectorKind<IConstObject>::ConstInfo;
    using SelectorBase = TConstCaptureObjectSelector;

    TConstCaptureObjectSelector() : infoListener(this, &TConstCaptureObjectSelector::UpdateInfo) {}
    TConstCaptureObjectSelector(const TConstCaptureObjectSelector&) = delete;
    TConstCaptureObjectSelector& operator=(const TConstCaptureObjectSelector&) = delete;
    // Drops the selection first, so that listeners still attached hear of it.
    ~TConstCaptureObjectSelector() override { SetSelectedIndex(-1); }

    // Appends a target; the selection and the descriptor are left alone.
    virtual void AddTarget(TargetObject* target) { targets.push_back(target); }

    // Clamped to -1 .. the target count (which selects nothing).
    virtual void SetSelectedIndex(int index)
    {
        const int count = static_cast<int>(targets.size());
        if (index > count)
            index = count;
        if (index < -1)
            index = -1;
        if (index == selectedIndex)
            return;
        if (index >= 0 && index < count &&
            Detail::LeadsBackTo(dynamic_cast<const Detail::ISelectorChain*>(targets[index]), this))
        {
            Detail::ReportSelectorCycle(index);
            return;
        }
        if (TargetObject* old = Selected())
            old->GetInfo().GetInfoChangedEvent().RemoveListener(infoListener);
        const bool wasCaptured = IsCapturing();
        selectedIndex = index;
        if (TargetObject* target = Selected())
        {
            captureBeginRelay.SetSource(&target->GetCaptureBeginEvent());
            captureEndRelay.SetSource(&target->GetCaptureEndEvent());
            valueChangedRelay.SetSource(&target->GetValueChangedEvent());
            target->GetInfo().GetInfoChangedEvent().AddListener(infoListener);
        }
        else
            ReleaseSources();
        UpdateInfo();
        const bool captured = IsCapturing();
        if (!wasCaptured && captured)
            captureBeginRelay.Notify();
        valueChangedRelay.Notify();
        if (wasCaptured && !captured)
            captureEndRelay.Notify();
    }
    virtual int GetSelectedIndex() const { return selectedIndex; }
    virtual bool IsTargetValid() const { return Selected() != nullptr; }
    int GetTargetCount() const { return static_cast<int>(targets.size()); }
    const Detail::ISelectorChain* GetSelectedSelector() const override
    {
        return dynamic_cast<const Detail::ISelectorChain*>(Selected());
    }

    Value GetValue() const override
    {
        if (TargetObject* target = Selected())
            return target->GetValue();
        return Detail::SelectorDefault(info);
    }
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedRelay; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginRelay; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndRelay; }
    bool IsCapturing() const override
    {
        TargetObject* target = Selected();
        return target != nullptr && target->IsCapturing();
    }
    const ConstInfo& GetInfo() const override { return info; }
    CInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override
    {
        TargetObject* target = Selected();
        return target != nullptr ? target->GetValueAsText() : nullptr;
    }

    // Lets go of the selected target and of every target; notifies nothing.
    void Disconnect() override
    {
        if (TargetObject* target = Selected())
            target->GetInfo().GetInfoChangedEvent().RemoveListener(infoListener);
        ReleaseSources();
        targets.clear();
        selectedIndex = -1;
    }

protected:
    TargetObject* Selected() const
    {
        return selectedIndex >= 0 && selectedIndex < static_cast<int>(targets.size()) ? targets[selectedIndex]
                                                                                          : nullptr;
    }

private:
    void ReleaseSources()
    {
        captureBeginRelay.SetSource(nullptr);
        captureEndRelay.SetSource(nullptr);
        valueChangedRelay.SetSource(nullptr);
    }

    // The selected target's descriptor, with its metadata shared; a blank one otherwise.
    void UpdateInfo()
    {
        if (TargetObject* target = Selected())
        {
            const ConstInfo& source = target->GetInfo();
            info.CopyFrom(&source);
            info.TakeMetadata(source.GetMetadata(), 0);
            return;
        }
        const Runtime::IClonableNamedObjectsFactory* metadata = info.GetMetadata();
        const CInfo blank;
        info.CopyFrom(static_cast<const ConstInfo*>(&blank));
        info.TakeMetadata(metadata, 0);
    }

    Core::CEventProviderWrapper valueChangedRelay;
    Core::CEventProviderWrapper captureBeginRelay;
    Core::CEventProviderWrapper captureEndRelay;
    CInfo info;
    Core::TCommand<TConstCaptureObjectSelector> infoListener;
    std::vector<TargetObject*> targets;
    int selectedIndex = -1;
};

template <class IObject, class IConstObject, class CInfo>
class TCaptureObjectSelector : public virtual IObject, public TConstCaptureObjectSelector<IConstObject, CInfo, IObject>
{
    using Base = TConstCaptureObjectSelector<IConstObject, CInfo, IObject>;

public:
    using Value = typename Base::Value;

    TCaptureObjectSelector() = default;

    // Each passes to the selected target; nothing happens without one.
    void SetValue(Value value) override
    {
        if (IObject* target = this->Selected())
            target->SetValue(value);
    }
    void SetValueFromText(const char* text) override
    {
        if (IObject* target = this->Selected())
            target->SetValueFromText(text);
    }
    void BeginCapture() override
    {
        if (IObject* target = this->Selected())
            target->BeginCapture();
    }
    void EndCapture() override
    {
        if (IObject* target = this->Selected())
            target->EndCapture();
    }
};

} // namespace Velmo::DataModel
