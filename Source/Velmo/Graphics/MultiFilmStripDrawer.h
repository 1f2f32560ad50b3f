#pragma once

#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/ImageCatalog.h"

namespace Velmo::Graphics
{

// Shows one frame of a picture holding several frames stacked (vertical) or side
// by side, the picture chosen from its catalog by index. A frame count below 1
// counts as 1. GUI thread only.
class CMultiFilmStripDrawer : public C2DGraphicsBase
{
public:
    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override { return m_catalog.SetImageOpacity(m_index, opacity); }
    bool IsTransparent() const override { return m_catalog.HasTransparency(m_index); }

    // The largest picture, one frame of it.
    void UpdateSize();
    // Redraws unless the new slot shows the same picture.
    void SetImageIndex(int index);
    void SetFrame(int frame);
    void SetFrameCount(int count) { m_frameCount = count; }
    void SetVertical(bool vertical) { m_vertical = vertical; }
    int GetFrame() const { return m_frame; }
    int GetImageIndex() const { return m_index; }
    CDynamicImageCatalog& GetCatalog() { return m_catalog; }

private:
    int FrameCount() const { return m_frameCount < 1 ? 1 : m_frameCount; }

    CDynamicImageCatalog m_catalog;
    int m_frameCount = 1;
    bool m_vertical = true;
    int m_index = 0;
    int m_frame = 0;
};

} // namespace Velmo::Graphics
