#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/StringInfo.h"

namespace Velmo::DataModel::Objects
{

// The common part of a read-only string model object over a text that someone else keeps:
// a derived class gives the text (GetValue) and the event that announces its changes. The
// object has its own descriptor, named at creation, and a capture state of its own (a
// derived class may offer capture gestures through it). Same thread rules as the text's
// keeper. Not copyable.
class CReadOnlyString : public virtual IConstCaptureString
{
public:
    explicit CReadOnlyString(const char* name) { info.SetName(name); }
    CReadOnlyString(const CReadOnlyString&) = delete;
    CReadOnlyString& operator=(const CReadOnlyString&) = delete;

    Core::IEventProvider& GetCaptureBeginEvent() override { return capture.GetCaptureBeginEvent(); }
    Core::IEventProvider& GetCaptureEndEvent() override { return capture.GetCaptureEndEvent(); }
    bool IsCapturing() const override { return capture.IsCapturing(); }
    const IConstStringInfo& GetInfo() const override { return info; }
    IConstStringInfo& GetInfo() override { return info; }
    // A copy of the present text; null when there is none.
    char* GetValueAsText() const override;

protected:
    Core::CCapture capture;
    CStringInfo info;
};

} // namespace Velmo::DataModel::Objects
