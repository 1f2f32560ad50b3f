/*
 * Keeps the forwarder registered with the connected string object, so that the object's changes
 * come out as the viewer's own event, and does all attaching and detaching in Connect, which the
 * constructor and destructor call too.
 */
#include "Velmo/DataModel/Controls/BaseStringViewer.h"

#include <cstring>
#include <string>

namespace Velmo::DataModel::Controls
{

CBaseStringViewer::CBaseStringViewer(IConstStringObject* newSource)
{
    Connect(newSource);
}

CBaseStringViewer::~CBaseStringViewer()
{
    Connect(nullptr);
}

void CBaseStringViewer::Connect(IConstStringObject* newSource)
{
    // The old text is copied so that it can be compared after the switch without holding a pointer
    // into the old source.
    std::string oldText;
    if (source)
    {
        source->GetValueChangedEvent().RemoveListener(forwarder);
        if (const char* text = source->GetValue())
            oldText = text;
    }
    source = newSource;
    // Dropping to no source ends here, so no event is raised even if the old text was not empty.
    if (!source)
        return;
    source->GetValueChangedEvent().AddListener(forwarder);
    const char* text = source->GetValue();
    if (oldText != (text ? text : ""))
        valueChangedEvent.Notify();
}

const Objects::IConstStringInfo& CBaseStringViewer::GetInfo() const
{
    return source ? static_cast<const IConstStringObject*>(source)->GetInfo() : ownInfo;
}

Objects::IConstStringInfo& CBaseStringViewer::GetInfo()
{
    return source ? source->GetInfo() : ownInfo;
}

} // namespace Velmo::DataModel::Controls
