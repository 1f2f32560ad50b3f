/*
 * Pushes one joined text from all sources to all targets, rebuilding it whole on each Update; a
 * new separator takes the same path, but only while the link is enabled and triggerOnModify is
 * off.
 */
#include "Velmo/DataModel/Objects/MultipleCaptureStringLink.h"

#include <cstring>

template class Velmo::DataModel::TMultipleCaptureObjectLink<Velmo::DataModel::Objects::IMultipleStringLinkSource,
                                                            Velmo::DataModel::Objects::IMultipleStringLinkTarget>;

namespace Velmo::DataModel::Objects
{

CMultipleCaptureStringLink::CMultipleCaptureStringLink() = default;

CMultipleCaptureStringLink::~CMultipleCaptureStringLink() = default;

void CMultipleCaptureStringLink::SetSeparator(const char* text)
{
    // An unchanged separator returns here, so the targets are not written again.
    if (std::strcmp(text ? text : "", separator.GetCString()) == 0)
        return;
    separator = text ? text : "";
    if (enabled && !triggerOnModify)
        Update(nullptr);
}

void CMultipleCaptureStringLink::Update(IMultipleStringLinkSource* changedSource)
{
    Core::CCharString text("");
    // The separator goes before each text but the first, so empty texts keep theirs: "a", "" and
    // "b" with "," give "a,,b". No sources give "".
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        if (i > 0)
            text.Append(separator);
        text.Append(sources[i]->source->GetValue());
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i].target->SetValue(text.GetCString());
}

} // namespace Velmo::DataModel::Objects
