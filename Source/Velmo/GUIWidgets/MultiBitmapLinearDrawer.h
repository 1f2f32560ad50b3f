#pragma once

// A linear track drawn from two image catalogs, unfilled and filled, one pair per frame, cut at a
// fill fraction along a horizontal or vertical axis, with fixed margins at both ends. The
// filled part starts at the margin before (left, or bottom when vertical) unless reversed.
// UI thread only.

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/ImageCatalog.h"

namespace Velmo::DataModel::GUIWidgets
{

class CMultiBitmapLinearDrawer : public Graphics::C2DGraphicsBase
{
public:
    // Each setter stores and repaints only on a change.
    void SetHorizontal(bool horizontal);
    void SetFrame(int frame);
    void SetMarginBefore(int margin);
    void SetMarginAfter(int margin);
    void SetFraction(float fraction);
    void SetReversed(bool reversed);

    bool IsHorizontal() const { return horizontal; }
    int GetFrame() const { return frame; }
    int GetMarginBefore() const { return marginBefore; }
    int GetMarginAfter() const { return marginAfter; }
    float GetFraction() const { return fraction; }
    bool IsReversed() const { return reversed; }

    // Largest width and, separately, largest height over both catalogs.
    Core::C2DSize GetMaxImageSize() const;
    void SizeToImages() { SetSize(GetMaxImageSize()); }
    // The part of the track drawn from the filled images.
    Core::C2DRectangle GetFilledRect() const;

    Graphics::CDynamicImageCatalog& GetUnfilledImages() { return unfilled; }
    Graphics::CDynamicImageCatalog& GetFilledImages() { return filled; }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    // The catalog drawn at the point (filled inside GetFilledRect, else unfilled) decides, so
    // that presses and the picture agree.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

private:
    // Length free of margins along the axis, and the filled length in it.
    int FreeLength() const;
    int FillLength() const;
    // Filled catalog, or the other one when reversed.
    Graphics::CDynamicImageCatalog& Pick(bool filledPiece) { return (filledPiece != reversed) ? filled : unfilled; }
    void Piece(bool filledPiece, Graphics::IDrawSurface& surface, const Core::C2DRectangle& source,
               const Core::C2DPoint& at);

    Graphics::CDynamicImageCatalog unfilled;
    Graphics::CDynamicImageCatalog filled;
    float fraction = 0.0f;
    int frame = 0;
    bool reversed = false;
    bool horizontal = false;
    int marginBefore = 0;
    int marginAfter = 0;
};

} // namespace Velmo::DataModel::GUIWidgets
