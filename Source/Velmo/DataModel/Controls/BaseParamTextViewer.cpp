/*
 * Value and formatter changes share one command and descriptor changes use a second, but both run
 * Update, which rebuilds the whole text and notifies on a difference. SetParam moves the param's
 * two subscriptions and refreshes at once.
 */
#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"

#include <memory>

namespace Velmo::DataModel::Controls
{

CBaseParamTextViewer::CBaseParamTextViewer(IParam* newParam)
{
    SetParam(newParam);
    if (newParam && newParam->GetInfo().GetType() != 2)
        formatter.GetValueToText().SetFormat("%.0f");
    formatter.GetChangedEvent().AddListener(updateCommand);
}

CBaseParamTextViewer::~CBaseParamTextViewer()
{
    formatter.GetChangedEvent().RemoveListener(updateCommand);
    SetParam(nullptr);
}

void CBaseParamTextViewer::SetParam(IParam* newParam)
{
    if (param)
    {
        param->GetValueChangedEvent().RemoveListener(updateCommand);
        param->GetInfo().GetInfoChangedEvent().RemoveListener(infoCommand);
    }
    param = newParam;
    if (!param)
        return;
    param->GetValueChangedEvent().AddListener(updateCommand);
    param->GetInfo().GetInfoChangedEvent().AddListener(infoCommand);
    Update();
}

void CBaseParamTextViewer::Update()
{
    if (!param)
        return;
    char* built = nullptr;
    formatter.DataToText(*param, &built);
    // Frees the built array on the early return too; a null result becomes an empty text.
    std::unique_ptr<char[]> owned(built);
    const char* newText = built ? built : "";
    if (text == newText)
        return;
    // Stored before the event, so a listener calling GetValue reads the new text.
    text = newText;
    textChangedEvent.Notify();
}

} // namespace Velmo::DataModel::Controls
