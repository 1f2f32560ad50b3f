#pragma once

// Draws a box of any size from nine pictures (four corners, four edges, a centre): corners at
// their own size, edges and centre repeated (fill mode 1) or stretched (2) over the rest.
// UI thread only.

#include "Velmo/Graphics/ImageGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CImageGroupBoxGraphics : public Graphics::C2DGraphicsBase
{
public:
    enum EPart
    {
        kTopLeft = 0, kTop, kTopRight, kLeft, kCenter, kRight, kBottomLeft, kBottom, kBottomRight, kPartCount
    };

    CImageGroupBoxGraphics();

    // Takes the picture (the part owns it); an index outside 0..8 is ignored and the caller
    // keeps the picture. Relays the parts and redraws.
    void SetPartBitmap(int part, Graphics::ISharedImageResource* picture);
    // 1 repeat, 2 stretch: the edges and the centre; the corners keep their size.
    void SetFillMode(int mode);
    Core::C2DPoint GetPartPosition(int part) const { return positions[part]; }
    Core::C2DSize GetPartSize(int part) const { return parts[part].GetSize(); }

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;
    void ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                         const Core::C2DRectangle& clip) override;
    void SetSize(const Core::C2DSize& size) override;

private:
    void Layout();

    Graphics::CImageGraphics parts[kPartCount];
    Core::C2DPoint positions[kPartCount];
    int fillMode = Graphics::CImageGraphics::kModeTile;
};

} // namespace Velmo::DataModel::GUIWidgets
