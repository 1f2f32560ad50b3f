#pragma once

#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"

namespace Velmo::DataModel
{

// Marks a composite model object that computes or forwards its value from
// other model objects and can be detached from them. No operations of its own.
template <class T, class Info>
class TIConstCaptureObjectWrapper : public virtual TIConstCaptureObject<T, Info>, public virtual Core::IDisconnect
{
};

// The same for a writable composite model object.
template <class T, class Info>
class TICaptureObjectWrapper : public virtual TIConstCaptureObjectWrapper<T, Info>,
                               public virtual TICaptureObject<T, Info>
{
};

} // namespace Velmo::DataModel
