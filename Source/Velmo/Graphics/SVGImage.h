#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "Velmo/Core/Color.h"
#include "Velmo/Core/RefCountItem.h"

#include <memory>

namespace Velmo::Platform::SVG
{
struct SVGImage;
}

namespace Velmo::Graphics
{

class IDrawSurface;

// A parsed SVG picture, drawn as vectors on any surface at its current
// transformation. Immutable once made; shared by the resources manager.
class IConstSVGImage
{
public:
    // Own size in pixels at 96 DPI; 0 without an image.
    virtual double GetWidth() const = 0;
    virtual double GetHeight() const = 0;
    virtual void Draw(IDrawSurface& surface) const = 0;
    virtual ~IConstSVGImage() = default;
};

// A counted share of a picture, as the resources manager caches it and its resources hold it.
using SVGImageItem = Core::RefCountItem<const IConstSVGImage&, Core::OwnedPtr<const IConstSVGImage>>;

// The image over the SVG layer's parsed document (owned).
class CNanoSVGImage : public virtual IConstSVGImage
{
public:
    explicit CNanoSVGImage(std::unique_ptr<Platform::SVG::SVGImage> image);
    ~CNanoSVGImage() override;

    double GetWidth() const override;
    double GetHeight() const override;
    // Each visible shape: its sub-paths as cubic curves, filled then stroked with
    // solid or gradient paints at the shape's opacity. A picture whose drawing takes longer
    // than kMaxSVGDrawTime stops there (with a log line), and is drawn from then on only up
    // to the shapes that drawing reached: the thread that paints stays responsive.
    void Draw(IDrawSurface& surface) const override;

    const Platform::SVG::SVGImage* GetDocument() const { return m_image.get(); }

    static constexpr std::chrono::milliseconds kMaxSVGDrawTime{1000};

private:
    std::unique_ptr<Platform::SVG::SVGImage> m_image;
    mutable std::atomic<size_t> m_shapeLimit{SIZE_MAX};
};

// Largest SVG file read (bytes).
constexpr long kMaxSVGFileBytes = 16L << 20;

// Reads and parses a file (current colour black); null for a null path, an
// unreadable or oversized file or a failed parse, with a log line. Caller owns it.
IConstSVGImage* LoadSVGImageFile(const char* path);
// Parses text; "currentcolor" resolves to currentColor. Null for null or bad text.
IConstSVGImage* ParseSVGImage(const char* text, Core::CColor currentColor);

} // namespace Velmo::Graphics
