/*
 * Writes a param's value, formatted by dataToText, into a string target. Attaching or detaching a
 * source, a change of its descriptor and a change of dataToText lead to Update(), unless
 * triggerOnModify is set.
 */
#include "Velmo/DataModel/Objects/CaptureParamToStringLink.h"

#include <memory>

template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IParamToStringSource,
                                                        Velmo::DataModel::Objects::IParamToStringTarget>;

namespace Velmo::DataModel::Objects
{

CCaptureParamToStringLink::CCaptureParamToStringLink(IParamToStringSource* source, IParamToStringTarget* target)
    : TBaseCaptureObjectLink(source, target), dataToText("%.1f", false, "{as_string}"),
      onTextChanged(this, &CCaptureParamToStringLink::OnModified),
      onSourceInfoChanged(this, &CCaptureParamToStringLink::OnModified)
{
    dataToText.GetChangedEvent().AddListener(onTextChanged);
    // The base attached the source before this class existed.
    OnSourceAttached();
}

// The listeners are members, so they must come off both events before they are destroyed. The base
// destructor can no longer reach this class's OnSourceDetaching().
CCaptureParamToStringLink::~CCaptureParamToStringLink()
{
    dataToText.GetChangedEvent().RemoveListener(onTextChanged);
    if (source)
        source->GetInfo().GetInfoChangedEvent().RemoveListener(onSourceInfoChanged);
}

void CCaptureParamToStringLink::Update()
{
    if (!source || !target)
        return;
    char* text = nullptr;
    dataToText.DataToText(*source, &text);
    // The array from DataToText() is owned here and freed on return, after the target has been
    // given it.
    std::unique_ptr<char[]> owned(text);
    target->SetValue(owned.get());
}

void CCaptureParamToStringLink::OnSourceDetaching()
{
    if (!source)
        return;
    source->GetInfo().GetInfoChangedEvent().RemoveListener(onSourceInfoChanged);
    // The source is still set here, so the target gets its last value before the param goes.
    if (!triggerOnModify)
        Update();
}

void CCaptureParamToStringLink::OnSourceAttached()
{
    if (!source)
        return;
    source->GetInfo().GetInfoChangedEvent().AddListener(onSourceInfoChanged);
    if (!triggerOnModify)
        Update();
}

void CCaptureParamToStringLink::OnModified()
{
    if (!triggerOnModify)
        Update();
}

} // namespace Velmo::DataModel::Objects
