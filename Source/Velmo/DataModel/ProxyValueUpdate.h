#pragma once

namespace Velmo::DataModel
{

// Implemented by every proxy of a model object: the proxy's side of the
// hand-over of changes made by the real object.
class IProxyValueUpdate
{
public:
    // Delivers to the proxy's listeners what the real object's changes left
    // pending.
    virtual void UpdateValue() = 0;
    // Switches the proxy's updates from the real object on or off; while off
    // the proxy keeps its copies and delivers nothing.
    virtual void EnableUpdate(bool enable) = 0;
    virtual ~IProxyValueUpdate() = default;
};

} // namespace Velmo::DataModel
