#pragma once

#include "Velmo/Graphics/SVGImage.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include <string>

namespace Velmo::Graphics
{

class IGraphicResourcesManager;

// An SVG picture of the resources manager at a scale: drawn as vectors,
// rasterised once at its own size (the probe) for transparency and hit tests.
class CSharedSVGResource : public virtual ISharedImageResource, public virtual I2DDrawer
{
public:
    // Takes a reference of its own on item.
    CSharedSVGResource(SVGImageItem* item, double scale, IGraphicResourcesManager* manager, std::string path);
    ~CSharedSVGResource() override;
    CSharedSVGResource(const CSharedSVGResource&) = delete;
    CSharedSVGResource& operator=(const CSharedSVGResource&) = delete;

    // Scales the surface to the resource's size; the caller saves and restores the state.
    void Draw(IDrawSurface& surface) override;
    // Tested by brightness on the probe, which has the resource's size.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override { return false; }
    Core::C2DSize GetSize() const override { return m_size; }
    ISharedBitmap* GetBitmap(double scale) override;
    bool HasTransparency() override;
    void SetPadEdges(bool pad) override {}
    const void* GetNativeObject() const override { return &m_item->GetValue(); }

private:
    const ISharedBitmap* Probe() const;

    SVGImageItem* m_item;
    double m_scale;
    Core::C2DSize m_size;
    mutable bool m_transparent = true;
    mutable ISharedBitmap* m_probe = nullptr;
    mutable bool m_probed = false;
    IGraphicResourcesManager* m_manager;
    std::string m_path;
};

} // namespace Velmo::Graphics
