#pragma once

#include "Velmo/DataModel/BaseCaptureObjectLink.h"

namespace Velmo::DataModel
{

// The plain link: the target takes the source's value as it is (the target
// copies what it keeps).
template <class TSource, class TTarget>
class TCaptureObjectLink : public TBaseCaptureObjectLink<TSource, TTarget>
{
public:
    using TBaseCaptureObjectLink<TSource, TTarget>::TBaseCaptureObjectLink;

protected:
    void Update() override
    {
        if (this->source && this->target)
            this->target->SetValue(this->source->GetValue());
    }
};

} // namespace Velmo::DataModel
