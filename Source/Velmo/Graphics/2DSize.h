#pragma once

#include "Velmo/Graphics/Const2DSize.h"

namespace Velmo::Graphics
{

// An object on screen whose size can be set. Setters notify the size-changed
// event only on a real change.
class I2DSize : public virtual IConst2DSize
{
public:
    virtual void SetSize(const Core::C2DSize& size) = 0;
};

} // namespace Velmo::Graphics
