#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"

namespace Velmo::DataModel::Objects
{

// A stand-in for an action of another thread: its read side, its enable
// state, its Execute and the proxy's update control.
class IConstActionProxy : public virtual IConstAction,
                          public virtual Core::IConstEnable,
                          public virtual Core::ICommand,
                          public virtual IProxyValueUpdate
{
};

} // namespace Velmo::DataModel::Objects
