#pragma once

// Exposes one getter of an ordinary object (a widget, a drawer, a layout cell, a window) as a
// read-only param (InfoI = IConstParamInfo, model type double) or string (IConstStringInfo,
// const char*). The value stays in the owner and is read on every access; without an owner
// the descriptor's default is read. The change event and capture are the owner's when given,
// else the wrapper's own. An owner that goes before the wrapper calls Disconnect first.
// Texts are copied into the wrapper: the pointer GetValue returns stays valid until the next
// GetValue or the wrapper's destruction, whatever the owner does with its own text; an absent
// text (null) stays null.
// Thread rules are the owner's; nothing here locks.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace Velmo::DataModel
{

namespace Detail
{
template <class InfoI>
using WrapperModelType =
    std::conditional_t<std::is_same_v<InfoI, Objects::IConstStringInfo>, const char*, double>;

inline char* CopyText(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The shared part of every wrapper: descriptor, change event, capture, owner link.
template <class Owner, class InfoI, class InfoC>
class TWrapperBase : public virtual TIConstCaptureObject<WrapperModelType<InfoI>, InfoI>,
                     public virtual Core::IDisconnect
{
public:
    using ModelT = WrapperModelType<InfoI>;

    TWrapperBase(Owner* owner, Core::IEventProvider* changedEvent, Core::IConstCapture* capture)
        : owner(owner),
          ownEvent(changedEvent ? nullptr : new Core::CEventProvider),
          ownCapture(capture ? nullptr : new Core::CCapture),
          changedEvent(changedEvent ? changedEvent : ownEvent.get()),
          readCapture(capture ? capture : ownCapture.get())
    {
    }
    TWrapperBase(const TWrapperBase&) = delete;
    TWrapperBase& operator=(const TWrapperBase&) = delete;

    Core::IEventProvider& GetValueChangedEvent() override { return *changedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return readCapture->GetCaptureBeginEvent(); }
    Core::IEventProvider& GetCaptureEndEvent() override { return readCapture->GetCaptureEndEvent(); }
    bool IsCapturing() const override { return readCapture->IsCapturing(); }
    const InfoI& GetInfo() const override { return info; }
    InfoC& GetInfo() override { return info; }
    char* GetValueAsText() const override
    {
        if constexpr (std::is_same_v<ModelT, double>)
            return Objects::CCaptureParam::ValueAsText(info, this->GetValue());
        else
        {
            const char* value = this->GetValue();
            return value ? CopyText(value) : nullptr;
        }
    }
    // The owner is gone (or going): from now on reads give the default and writes are dropped.
    void Disconnect() override { owner = nullptr; }
    Owner* GetOwner() const { return owner; }

protected:
    ModelT Default() const
    {
        if constexpr (std::is_same_v<ModelT, double>)
            return info.GetDefault();
        else
            return Keep(info.GetDefaultValue());
    }
    // Strings are handed out as the wrapper's own copy; an absent text stays absent.
    ModelT Keep(ModelT value) const
    {
        if constexpr (std::is_same_v<ModelT, double>)
            return value;
        else
        {
            if (!value)
                return nullptr;
            text.assign(value);
            return text.c_str();
        }
    }

    Owner* owner;
    std::unique_ptr<Core::CEventProvider> ownEvent;
    std::unique_ptr<Core::CCapture> ownCapture;
    Core::IEventProvider* const changedEvent;
    Core::IConstCapture* const readCapture;
    InfoC info;
    mutable std::string text;
};
} // namespace Detail

template <class Owner, class InfoI, class InfoC, class GetT, class Converter>
class TConstCaptureValueWrapper : public Detail::TWrapperBase<Owner, InfoI, InfoC>
{
    using Base = Detail::TWrapperBase<Owner, InfoI, InfoC>;

public:
    using ModelT = typename Base::ModelT;
    using Getter = GetT (Owner::*)() const;

    // Owner, getter, event provider and capture may each be null.
    TConstCaptureValueWrapper(Owner* owner, Getter getter, Core::IEventProvider* changedEvent = nullptr,
                              Core::IConstCapture* capture = nullptr)
        : Base(owner, changedEvent, capture), getter(getter)
    {
    }

    ModelT GetValue() const override
    {
        if (!this->owner || !getter)
            return this->Default();
        return this->Keep(Converter::ToModel((this->owner->*getter)()));
    }

protected:
    Getter getter;
};

} // namespace Velmo::DataModel
