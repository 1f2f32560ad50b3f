#pragma once

#include "Velmo/Graphics/DrawPattern.h"

namespace Velmo::Graphics
{
// A linear or radial gradient; components, offsets and alpha from 0 to 1.
class IGradientDrawPattern : public virtual IDrawPattern
{
public:
    virtual void AddColorStopRGB(double offset, double r, double g, double b) = 0;
    virtual void AddColorStopRGBA(double offset, double r, double g, double b, double a) = 0;
};
} // namespace Velmo::Graphics
