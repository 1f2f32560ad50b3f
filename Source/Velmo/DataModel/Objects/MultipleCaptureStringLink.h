#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/MultipleCaptureObjectLink.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"

namespace Velmo::DataModel::Objects
{

using IMultipleStringLinkSource = TIConstCaptureObject<const char*, IConstStringInfo>;
using IMultipleStringLinkTarget = TICaptureObject<const char*, IConstStringInfo>;

// Several strings drive several strings: the targets get the sources' texts
// joined in list order with the separator between each two (a null text
// counts as empty). Every target is written, one that is also the changed
// source included. One thread at a time.
class CMultipleCaptureStringLink
    : public TMultipleCaptureObjectLink<IMultipleStringLinkSource, IMultipleStringLinkTarget>
{
public:
    CMultipleCaptureStringLink();
    ~CMultipleCaptureStringLink() override;

    // Null counts as "".
    void SetSeparator(const char* text);

protected:
    void Update(IMultipleStringLinkSource* changedSource) override;

    Core::CCharString separator;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TMultipleCaptureObjectLink<
    Velmo::DataModel::Objects::IMultipleStringLinkSource, Velmo::DataModel::Objects::IMultipleStringLinkTarget>;
