#pragma once

#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/ImageCatalog.h"

namespace Velmo::Graphics
{

// Shows one picture of its catalog, chosen by index; an index without a picture
// draws nothing, hits nothing and counts as transparent.
class CMultiImageDrawer : public C2DGraphicsBase
{
public:
    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    void SetImageIndex(int index);
    int GetImageIndex() const { return m_index; }
    // Largest width and height over the catalog's pictures.
    Core::C2DSize GetMaxImageSize() const { return m_catalog.GetMaxImageSize(); }
    void FitSizeToImages() { SetSize(GetMaxImageSize()); }
    // For filling it.
    CDynamicImageCatalog& GetCatalog() { return m_catalog; }

private:
    CDynamicImageCatalog m_catalog;
    int m_index = 0;
};

} // namespace Velmo::Graphics
