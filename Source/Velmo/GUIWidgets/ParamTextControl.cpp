/*
 * Binds one borrowed param to both a text viewer and a param control, and writes typed text
 * straight to the param.
 */
#include "Velmo/GUIWidgets/ParamTextControl.h"

namespace Velmo::DataModel::Controls
{

void CParamTextControl::Connect(IParam& newParam)
{
    param = &newParam;
    viewer.SetParam(&newParam);
    paramControl.SetParam(&newParam);
}

void CParamTextControl::Disconnect()
{
    viewer.SetParam(nullptr);
    paramControl.SetParam(nullptr);
    param = nullptr;
}

bool CParamTextControl::SetText(const char* text)
{
    if (param == nullptr || text == nullptr)
        return false;
    // Unreadable text still opens and closes a capture, and the result is still true.
    param->BeginCapture();
    param->SetValueFromText(text);
    param->EndCapture();
    return true;
}

} // namespace Velmo::DataModel::Controls
