#pragma once

#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/ImageCatalog.h"

#include <memory>

namespace Velmo::Graphics
{

class CDIBBitmap;

// Shows one picture in its rectangle: at its own size (optionally stretched along
// either axis), tiled, or stretched to fill, with optional snapping of its edges
// to device pixels. Tile and stretch paint through a back buffer made lazily at
// draw time. GUI thread only. Not copyable.
class CImageGraphics : public C2DGraphicsBase
{
public:
    enum EMode
    {
        kModeNormal = 0,
        kModeTile = 1,
        kModeStretch = 2,
    };
    enum ESnap
    {
        kSnapTop = 1,
        kSnapLeft = 2,
        kSnapBottom = 4,
        kSnapRight = 8,
    };

    CImageGraphics();
    ~CImageGraphics() override;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    // Takes both objects (the mask may be null); no redraw request.
    void SetImage(ISharedImageResource* picture, ISharedImageResource* hitMask);
    void SetMode(int mode);
    void SetSnapFlags(int flags);
    void SetStretchHorizontally(bool stretch);
    void SetStretchVertically(bool stretch);
    Core::C2DSize GetImageSize() const { return m_catalog.GetImageSize(0); }
    void FitSizeToImage() { SetSize(GetImageSize()); }

private:
    ISharedImageResource& Picture() const;
    CDIBBitmap& GetTileBitmap(double sx, double sy);
    CDIBBitmap& GetStretchBitmap(double sx, double sy);

    CImageCatalog m_catalog{1};
    int m_mode = kModeNormal;
    std::unique_ptr<CDIBBitmap> m_buffer;
    bool m_bufferDirty = false;
    double m_bufferScale = 0.0;
    double m_opacity = 1.0;
    int m_snapFlags = 0;
    bool m_stretchHorizontally = false;
    bool m_stretchVertically = false;
};

// Moves the edges that the flags name to device pixels, unless the surface's
// device scale is whole in x or in y. rect is x, y, width, height.
void SnapRectangle(IDrawSurface& surface, double rect[4], int flags);

} // namespace Velmo::Graphics
