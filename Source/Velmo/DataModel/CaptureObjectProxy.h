#pragma once

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"

namespace Velmo::DataModel
{

// A stand-in for a capture object of another thread (or refreshed by a
// timer): the object's read interface C plus the proxy's update control.
template <class C>
class TIConstCaptureObjectProxy : public virtual C, public virtual IProxyValueUpdate
{
};

// The same with the object's write interface W.
template <class C, class W>
class TICaptureObjectProxy : public virtual TIConstCaptureObjectProxy<C>, public virtual W
{
};

} // namespace Velmo::DataModel
