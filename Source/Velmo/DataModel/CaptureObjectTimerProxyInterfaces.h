#pragma once

#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/CaptureObjectProxy.h"

namespace Velmo::DataModel
{

// A proxy of a capture object C that republishes the object's changes on a
// timer, with the timer's period.
template <class C>
class TIConstCaptureObjectTimerProxy : public virtual TIConstCaptureObjectProxy<C>, public virtual Core::IRefreshTime
{
};

// The same with the object's write interface W.
template <class C, class W>
class TICaptureObjectTimerProxy : public virtual TIConstCaptureObjectTimerProxy<C>,
                                  public virtual TICaptureObjectProxy<C, W>
{
};

} // namespace Velmo::DataModel
