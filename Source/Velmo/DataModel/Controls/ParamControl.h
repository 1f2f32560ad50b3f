#pragma once

// Binds a widget to a param for editing. Widgets set positions, never values: the control maps
// them through its viewer configuration, and frames each gesture with BeginCapture and
// EndCapture, which it passes on to the param. A disabled or unbound control ignores every
// change. UI thread only.

#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/Controls/BaseParamViewer.h"

namespace Velmo::DataModel::Controls
{

class IParamControl
{
public:
    // Clamped to 0..1; nothing while disabled or unbound.
    virtual void SetPosition(double position) = 0;
    virtual void ResetToDefault() = 0;
    // Makes the positions count finer by the fine factor while on, when the param allows.
    virtual void SetFineMode(bool fine) = 0;
    virtual bool IsFineMode() const = 0;
    virtual int GetFineFactor() const = 0;
    // Values below 1 become 1.
    virtual void SetFineFactor(int factor) = 0;
    virtual double GetPageFactor() const = 0;
    virtual IWritableParamObject* GetParam() = 0;
    virtual ~IParamControl() = default;
};

class CParamControl : public CBaseParamViewer,
                      public virtual IParamControl,
                      public virtual Core::ICapture,
                      public virtual Core::IEnable
{
public:
    explicit CParamControl(IWritableParamObject* param = nullptr);
    ~CParamControl() override;

    // Binds a new param (or none); a capture under way ends on the old one first.
    void SetParam(IWritableParamObject* param);

    // IParamControl
    void SetPosition(double position) override;
    void ResetToDefault() override;
    void SetFineMode(bool fine) override;
    bool IsFineMode() const override { return fineMode; }
    int GetFineFactor() const override { return fineFactor; }
    void SetFineFactor(int factor) override { fineFactor = factor < 1 ? 1 : factor; }
    double GetPageFactor() const override { return 5.0; }
    IWritableParamObject* GetParam() override { return writableParam; }

    // ICapture: the control's own flag; a second begin or an unmatched end does nothing.
    void BeginCapture() override;
    void EndCapture() override;
    bool IsCapturing() const override { return captured; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }

    // IEnable
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    void Enable(bool enable) override;

private:
    IWritableParamObject* writableParam = nullptr;
    bool fineMode = false;
    int fineFactor = 10;
    bool captured = false;
    bool enabled = true;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider enableChangedEvent;
};

} // namespace Velmo::DataModel::Controls
