// Feeds arbitrary text to the SVG parser that reads skin pictures. Whatever parses must
// hold finite sizes, whole cubic paths and gradients with stops.

#include <cmath>
#include <cstdint>

#include "Platform/SVG/SVGParser.h"
#include "Support/FuzzCheck.h"

using namespace Velmo::Platform::SVG;
using Velmo::Tests::FuzzCheck;

namespace {

void CheckPaint(const SVGPaint& paint)
{
    if (paint.type == SVGPaintType::LinearGradient || paint.type == SVGPaintType::RadialGradient)
        FuzzCheck(!paint.gradient.stops.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto image = ParseSVG(reinterpret_cast<const char*>(data), size, PackColor(10, 20, 30), 96.0f, &error);
    if (!image)
    {
        FuzzCheck(!error.empty());
        return 0;
    }
    FuzzCheck(std::isfinite(image->width) && std::isfinite(image->height));
    FuzzCheck(image->width >= 0.0f && image->height >= 0.0f);
    for (const SVGShape& shape : image->shapes)
    {
        CheckPaint(shape.fill);
        CheckPaint(shape.stroke);
        for (const SVGPath& path : shape.paths)
            FuzzCheck(path.points.size() >= 8 && (path.points.size() - 2) % 6 == 0);
    }
    return 0;
}
