#pragma once

// Edits a writable param as text: it keeps the param's text up to date through its formatter
// (as a param text viewer does) and hands a typed text to the param, which parses it, within
// one capture. The param is borrowed; a param control bound to it names it to those who look
// at the widget from outside. UI thread only; not copyable.

#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::DataModel::Controls
{

class CParamTextControl : public virtual Core::TIConnect<TICaptureObject<double, Objects::IConstParamInfo>>,
                          public virtual Core::IDisconnect
{
public:
    using IParam = TICaptureObject<double, Objects::IConstParamInfo>;

    CParamTextControl() = default;
    ~CParamTextControl() override { Disconnect(); }
    CParamTextControl(const CParamTextControl&) = delete;
    CParamTextControl& operator=(const CParamTextControl&) = delete;

    void Connect(IParam& param) override;
    void Disconnect() override;
    IParam* GetParam() const { return param; }
    // A control of the same param, for those who look at the box from outside (the text goes
    // to the param itself).
    CParamControl& GetParamControl() { return paramControl; }

    // The param's current text, and the event raised when it changed.
    const char* GetText() const { return viewer.GetValue(); }
    Core::IEventProvider& GetTextChangedEvent() { return viewer.GetValueChangedEvent(); }
    Objects::CParamDataToText& GetFormatter() { return viewer.GetFormatter(); }
    void Update() { viewer.Update(); }

    // The param parses `text` (a text it does not read leaves the value); false when unbound.
    bool SetText(const char* text);

private:
    CBaseParamTextViewer viewer;
    CParamControl paramControl;
    IParam* param = nullptr;
};

} // namespace Velmo::DataModel::Controls
