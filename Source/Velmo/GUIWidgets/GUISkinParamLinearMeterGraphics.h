#pragma once

// The drawer of the skins' linear widgets: a two-catalog track and a thumb image placed along it
// at a viewed param's position, with N images per catalog chosen from a state value. The track
// and the thumb meet on one line through their anchors; the thumb's anchor runs from the pixel
// next to the margin before (position 0) to the pixel next to the margin after (position 1).
// A press maps to a position through the same travel (GetTravel) that places the thumb.
// UI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/Controls/BaseParamViewer.h"
#include "Velmo/GUIWidgets/LinearTravel.h"
#include "Velmo/GUIWidgets/MultiBitmapLinearDrawer.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/MultiImageDrawer.h"

#include <algorithm>

namespace Velmo::DataModel::GUIWidgets
{

template <class Frame, int N, class StateSource>
class TGUISkinParamLinearMeterGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both are borrowed and outlive the graphics; either may be null. The viewer's reverse
    // flag is followed when it has one.
    TGUISkinParamLinearMeterGraphics(Controls::IParamViewer* viewer, Core::TIConstValue<StateSource>* state)
        : viewer(viewer), state(state), reverse(dynamic_cast<IReverse*>(viewer))
    {
        track.GetUnfilledImages().SetCount(N);
        track.GetFilledImages().SetCount(N);
        thumb.GetCatalog().SetCount(N);
        if (viewer)
            if (Core::IEventProvider* positionChanged = viewer->GetPositionChangedEvent())
                positionChanged->AddListener(positionCommand);
        if (reverse)
            reverse->GetReverseChangedEvent().AddListener(positionCommand);
        if (state)
            state->GetValueChangedEvent().AddListener(stateCommand);
    }
    ~TGUISkinParamLinearMeterGraphics() override
    {
        if (viewer)
            if (Core::IEventProvider* positionChanged = viewer->GetPositionChangedEvent())
                positionChanged->RemoveListener(positionCommand);
        if (reverse)
            reverse->GetReverseChangedEvent().RemoveListener(positionCommand);
        if (state)
            state->GetValueChangedEvent().RemoveListener(stateCommand);
    }

    // The image index of a state.
    virtual int StateToFrame(StateSource value) const = 0;

    CMultiBitmapLinearDrawer& GetTrack() { return track; }
    const CMultiBitmapLinearDrawer& GetTrack() const { return track; }
    Graphics::CMultiImageDrawer& GetThumb() { return thumb; }
    // -1 in a coordinate is the middle of the image.
    void SetTrackAnchor(const Core::C2DPoint& anchor) { trackAnchor = anchor; }
    void SetThumbAnchor(const Core::C2DPoint& anchor) { thumbAnchor = anchor; }
    Core::C2DPoint GetTrackAnchor() const
    {
        const Core::C2DSize size = track.GetSize();
        return Core::C2DPoint(trackAnchor.x == -1 ? (size.width - 1) / 2 : trackAnchor.x,
                              trackAnchor.y == -1 ? (size.height - 1) / 2 : trackAnchor.y);
    }
    Core::C2DPoint GetThumbAnchor() const
    {
        const Core::C2DSize size = thumb.GetMaxImageSize();
        return Core::C2DPoint(thumbAnchor.x == -1 ? (size.width - 1) / 2 : thumbAnchor.x,
                              thumbAnchor.y == -1 ? (size.height - 1) / 2 : thumbAnchor.y);
    }

    // Where the track's top-left corner lies in the graphics.
    Core::C2DPoint GetTrackOrigin() const
    {
        const Core::C2DPoint t = GetTrackAnchor(), h = GetThumbAnchor();
        if (track.IsHorizontal())
            return Core::C2DPoint(std::max(h.x - track.GetMarginBefore(), 0), std::max(h.y - t.y, 0));
        return Core::C2DPoint(std::max(h.x - t.x, 0), std::max(h.y - track.GetMarginAfter(), 0));
    }
    // The travel of the thumb's anchor, from the pixel next to the margin before to the one
    // next to the margin after: the thumb is drawn and a press maps through it.
    CLinearTravel GetTravel() const
    {
        const Core::C2DPoint origin = GetTrackOrigin();
        const Core::C2DSize size = track.GetSize();
        const int m1 = track.GetMarginBefore(), m2 = track.GetMarginAfter();
        if (track.IsHorizontal())
            return CLinearTravel(true, m1 + origin.x, size.width - m1 - m2 - 1);
        return CLinearTravel(false, m2 + origin.y, size.height - m1 - m2 - 1);
    }
    // The thumb image's top-left corner.
    Core::C2DPoint GetThumbPosition() const
    {
        const Core::C2DPoint t = GetTrackAnchor(), h = GetThumbAnchor();
        const int along = GetTravel().PixelAt(ClampedFraction());
        if (track.IsHorizontal())
            return Core::C2DPoint(along - h.x, std::max(t.y - h.y, 0));
        return Core::C2DPoint(std::max(t.x - h.x, 0), along - h.y);
    }
    // The smallest size that holds the track and the thumb at both ends.
    Core::C2DSize GetRequiredSize() const
    {
        const Core::C2DPoint t = GetTrackAnchor(), h = GetThumbAnchor();
        const Core::C2DSize ts = track.GetSize(), hs = thumb.GetMaxImageSize();
        const int m1 = track.GetMarginBefore(), m2 = track.GetMarginAfter();
        if (track.IsHorizontal())
        {
            int width = ts.width;
            if (hs.width != 0)
                width += std::max(h.x - m1, 0) + std::max((hs.width - h.x - 1) - m2, 0);
            return Core::C2DSize(width, std::max(ts.height - t.y, hs.height - h.y) + std::max(t.y, h.y));
        }
        int height = ts.height;
        if (hs.height != 0)
            height += std::max(h.y - m1, 0) + std::max((hs.height - h.y - 1) - m2, 0);
        return Core::C2DSize(std::max(ts.width - t.x, hs.width - h.x) + std::max(t.x, h.x), height);
    }

    void UpdateState()
    {
        const int frame = state ? StateToFrame(state->GetValue()) : 0;
        track.SetFrame(frame);
        thumb.SetImageIndex(frame);
        Redraw(Core::C2DRectangle(GetThumbPosition(), thumb.GetMaxImageSize()));
        Redraw(Core::C2DRectangle(GetTrackOrigin(), track.GetSize()));
    }
    void UpdatePosition()
    {
        Redraw(Core::C2DRectangle(GetThumbPosition(), thumb.GetMaxImageSize()));
        const Core::C2DRectangle oldFilled = track.GetFilledRect();
        const bool oldReversed = track.IsReversed();
        track.SetFraction(viewer ? float(viewer->GetPosition()) : 0.0f);
        track.SetReversed(reverse && reverse->IsReverse());
        Redraw(Core::C2DRectangle(GetThumbPosition(), thumb.GetMaxImageSize()));
        const Core::C2DPoint origin = GetTrackOrigin();
        if (oldReversed != track.IsReversed())
        {
            Redraw(Core::C2DRectangle(origin, track.GetSize()));
            return;
        }
        // The band between the two fill boundaries; the rectangles share all other edges.
        const Core::C2DRectangle a = oldFilled, b = track.GetFilledRect();
        Core::C2DRectangle band = a;
        if (track.IsHorizontal())
        {
            const int x0 = a.x == b.x ? std::min(a.x + a.width, b.x + b.width) : std::min(a.x, b.x);
            const int x1 = a.x == b.x ? std::max(a.x + a.width, b.x + b.width) : std::max(a.x, b.x);
            band = Core::C2DRectangle(x0, 0, x1 - x0, track.GetSize().height);
        }
        else
        {
            const int y0 = a.y == b.y ? std::min(a.y + a.height, b.y + b.height) : std::min(a.y, b.y);
            const int y1 = a.y == b.y ? std::max(a.y + a.height, b.y + b.height) : std::max(a.y, b.y);
            band = Core::C2DRectangle(0, y0, track.GetSize().width, y1 - y0);
        }
        band.x += origin.x;
        band.y += origin.y;
        Redraw(band);
    }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override
    {
        const Core::C2DPoint origin = GetTrackOrigin();
        surface.GetTransform().Translate(origin.x, origin.y);
        track.Draw(surface);
        surface.GetTransform().Translate(-origin.x, -origin.y);
        const Core::C2DPoint at = GetThumbPosition();
        surface.GetTransform().Translate(at.x, at.y);
        thumb.Draw(surface);
        surface.GetTransform().Translate(-at.x, -at.y);
    }
    bool HitTest(const Core::C2DPoint& point) const override
    {
        const Core::C2DPoint origin = GetTrackOrigin(), at = GetThumbPosition();
        return track.HitTest(Core::C2DPoint(point.x - origin.x, point.y - origin.y)) ||
               thumb.HitTest(Core::C2DPoint(point.x - at.x, point.y - at.y));
    }
    bool IsTransparent() const override
    {
        const Core::C2DSize required = GetRequiredSize(), size = track.GetSize();
        return track.IsTransparent() || required.width > size.width || required.height > size.height;
    }
    // The track takes the length along the axis that leaves room for the thumb at both ends.
    void SetSize(const Core::C2DSize& size) override
    {
        C2DGraphicsBase::SetSize(size);
        const Core::C2DSize stored = GetSize(), thumbSize = thumb.GetSize();
        const Core::C2DPoint h = GetThumbAnchor();
        const int m1 = track.GetMarginBefore(), m2 = track.GetMarginAfter();
        Core::C2DSize trackSize = track.GetSize();
        if (track.IsHorizontal())
        {
            int length = stored.width;
            if (thumbSize.width != 0)
                length += std::min(m1 - h.x, 0) + std::min(m2 - (thumbSize.width - h.x - 1), 0);
            trackSize.width = std::max(length, 0);
        }
        else
        {
            int length = stored.height;
            if (thumbSize.height != 0)
                length += std::min(m1 - h.y, 0) + std::min(m2 - (thumbSize.height - h.y - 1), 0);
            trackSize.height = std::max(length, 0);
        }
        track.SetSize(trackSize);
    }

protected:
    // Whether any of the three catalogs holds a picture for the frame.
    bool HasImages(int frame) const
    {
        auto& self = const_cast<TGUISkinParamLinearMeterGraphics&>(*this);
        return self.track.GetUnfilledImages().GetImage(frame) || self.track.GetFilledImages().GetImage(frame) ||
               self.thumb.GetCatalog().GetImage(frame);
    }
    void Redraw(const Core::C2DRectangle& area)
    {
        if (area.width > 0 && area.height > 0)
            dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent()).Notify(area);
    }

private:
    float ClampedFraction() const
    {
        const float fraction = track.GetFraction();
        return fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    }

    Core::C2DPoint trackAnchor{-1, -1};
    Core::C2DPoint thumbAnchor{-1, -1};
    CMultiBitmapLinearDrawer track;
    Graphics::CMultiImageDrawer thumb;
    Controls::IParamViewer* viewer;
    Core::TIConstValue<StateSource>* state;
    IReverse* reverse;
    Core::TCommand<TGUISkinParamLinearMeterGraphics> positionCommand{
        this, &TGUISkinParamLinearMeterGraphics::UpdatePosition};
    Core::TCommand<TGUISkinParamLinearMeterGraphics> stateCommand{this, &TGUISkinParamLinearMeterGraphics::UpdateState};
};

} // namespace Velmo::DataModel::GUIWidgets
