#pragma once

// Read-only mirrors of a string model object, through which widgets bind to the model: the
// value, the descriptor and the value-changed event of the connected string (an empty
// descriptor and no value while none is connected). The string control adds writing and the
// capture of the bound string. UI thread only; the source outlives the connection.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/StringInfo.h"

namespace Velmo::DataModel::Controls
{

using IConstStringObject = TIConstCaptureObject<const char*, Objects::IConstStringInfo>;
using IStringObject = TICaptureObject<const char*, Objects::IConstStringInfo>;

class CBaseStringViewer : public virtual IConstStringObject
{
public:
    explicit CBaseStringViewer(IConstStringObject* source = nullptr);
    ~CBaseStringViewer() override;
    CBaseStringViewer(const CBaseStringViewer&) = delete;
    CBaseStringViewer& operator=(const CBaseStringViewer&) = delete;

    // Follows a new source (or none); raises the value-changed event only when the new
    // source's text differs from the old one's (null counts as empty).
    void Connect(IConstStringObject* newSource);
    IConstStringObject* GetSource() const { return source; }

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    const char* GetValue() const override { return source ? source->GetValue() : nullptr; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured; }
    const Objects::IConstStringInfo& GetInfo() const override;
    Objects::IConstStringInfo& GetInfo() override;
    char* GetValueAsText() const override { return source ? source->GetValueAsText() : nullptr; }

private:
    void Forward() { valueChangedEvent.Notify(); }

    bool captured = false;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider valueChangedEvent;
    IConstStringObject* source = nullptr;
    Core::TCommand<CBaseStringViewer> forwarder{this, &CBaseStringViewer::Forward};
    Objects::CStringInfo ownInfo;
};

class CStringViewer : public CBaseStringViewer,
                      public virtual Core::TIConnect<IConstStringObject>,
                      public virtual Core::IDisconnect
{
public:
    using CBaseStringViewer::CBaseStringViewer;
    void Connect(IConstStringObject& object) override { CBaseStringViewer::Connect(&object); }
    void Disconnect() override { CBaseStringViewer::Connect(nullptr); }
};

// A writable connector: writes and captures go to the bound string; nothing without one.
class CStringControl : public CBaseStringViewer, public virtual Core::TIValue<const char*>, public virtual Core::ICapture
{
public:
    explicit CStringControl(IStringObject* string = nullptr) : CBaseStringViewer(string), target(string) {}
    void Bind(IStringObject* string)
    {
        target = string;
        CBaseStringViewer::Connect(string);
    }
    IStringObject* GetString() const { return target; }

    void SetValue(const char* value) override
    {
        if (target)
            target->SetValue(value);
    }
    void BeginCapture() override
    {
        if (target)
            target->BeginCapture();
    }
    void EndCapture() override
    {
        if (target)
            target->EndCapture();
    }

private:
    IStringObject* target;
};

} // namespace Velmo::DataModel::Controls
