#pragma once

// Keeps the text of one param up to date through a template ("{as_string}" by default): the
// text is rebuilt on every change of the value, of the descriptor and of the formatter, and
// the text-changed event is raised only when the text really changed. The param is borrowed.
// UI thread only.

#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ParamDataToText.h"

#include <string>

namespace Velmo::DataModel::Controls
{

class CBaseParamTextViewer : public virtual Core::TIConstValue<const char*>, public virtual Core::IDisconnect
{
public:
    using IParam = TIConstCaptureObject<double, Objects::IConstParamInfo>;

    explicit CBaseParamTextViewer(IParam* param = nullptr);
    ~CBaseParamTextViewer() override;
    CBaseParamTextViewer(const CBaseParamTextViewer&) = delete;
    CBaseParamTextViewer& operator=(const CBaseParamTextViewer&) = delete;

    // Follows a new param (or none: the last text stays).
    virtual void SetParam(IParam* param);
    IParam* GetParam() const { return param; }
    void Update();
    // The template and number format of the text.
    Objects::CParamDataToText& GetFormatter() { return formatter; }

    const char* GetValue() const override { return text.c_str(); }
    Core::IEventProvider& GetValueChangedEvent() override { return textChangedEvent; }
    void Disconnect() override { SetParam(nullptr); }

private:
    Objects::CParamDataToText formatter{"%.1f", false, "{as_string}"};
    std::string text;
    IParam* param = nullptr;
    Core::CEventProvider textChangedEvent;
    Core::TCommand<CBaseParamTextViewer> updateCommand{this, &CBaseParamTextViewer::Update};
    Core::TCommand<CBaseParamTextViewer> infoCommand{this, &CBaseParamTextViewer::Update};
};

// The viewer the skin binds by id.
class CParamTextViewer : public CBaseParamTextViewer
{
public:
    using CBaseParamTextViewer::CBaseParamTextViewer;
    void Connect(IParam* param) { SetParam(param); }
};

} // namespace Velmo::DataModel::Controls
