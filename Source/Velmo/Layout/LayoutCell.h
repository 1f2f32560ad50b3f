#pragma once

#include <memory>

#include "Velmo/Core/Dirty.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Layout/LayoutOptions.h"

namespace Velmo::Layout
{

// Half away from zero, the rounding of every layout computation.
int32_t LayoutRound(double value);

// Common base of every cell: geometry, size limits, visibility, scaling, dirty flags, the
// size and position events and the relayout protocol. A change of geometry escalates to the
// parent while sizes change; the topmost cell keeping its size places itself again.
// GUI thread only; not copyable.
class CLayoutCell : public virtual ILayoutCell
{
public:
    // One entry of a group's child list; the options are the group's copy.
    struct CLayoutElement
    {
        ILayoutCell* cell = nullptr;
        std::unique_ptr<CLayoutOptions> options;
        int32_t ownership = 0;
    };

    CLayoutCell() = default;
    CLayoutCell(const CLayoutCell&) = delete;
    CLayoutCell& operator=(const CLayoutCell&) = delete;

    // IConst2DSize, I2DSize
    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeEvent; }
    // Keeps fixed dimensions, clamps, and marks the cell size-dirty; never relayouts by itself.
    void SetSize(const Core::C2DSize& size) override;

    // ILayoutCell
    void Relocate() override;
    void LayoutAt(const Core::C2DDoublePoint& origin) override;
    void UpdateVisibility() override {}
    ILayoutCell* GetParent() const override;
    void SetParent(IGroupLayoutCell* parent, ILayoutOptions* options) override;
    void Detach() override;
    void Show(bool show) override;
    bool IsShown() const override { return m_shown; }
    bool IsVisible() const override;
    void SetScaling(double scaling) override;
    double GetScaling() const override { return m_scaling; }
    double GetAbsoluteScaling() const override;
    void SetLayoutEnabled(bool enable, bool update) override;
    bool IsLayoutEnabled() const override { return m_layoutEnabled; }
    void Relayout() override;
    bool EnableNotifications(bool enable) override;
    void BeginLayoutChange() override;
    void EndLayoutChange() override;
    Core::C2DPoint GetPosition() const override { return m_position; }
    Core::IEventProvider& GetPositionChangedEvent() override { return m_positionEvent; }
    void SetFixedSize(const Core::C2DSize& size) override;
    void SetFixedHeight(const Core::C2DSize& size) override;
    void SetFixedWidth(const Core::C2DSize& size) override;
    void SetMaxSize(const Core::C2DSize& size) override;
    Core::C2DSize GetMaxSize() const override { return m_maxSize; }
    void SetMinSize(const Core::C2DSize& size) override;
    Core::C2DSize GetMinSize() const override { return m_minSize; }
    Core::C2DPoint GetOffset() const override { return m_offset; }
    void SetOffset(const Core::C2DPoint& offset) override;

protected:
    // The size changed outside of SetSize (fixed sizes): relayout through the parent, or
    // lay a root out again at its stored origin.
    virtual void OnSizeChanged();
    virtual void OnOffsetChanged();

    void SetPositionInParent(const Core::C2DPoint& position, bool clearPositionDirty);
    // Maximum first, then minimum, so the minimum wins a conflict.
    int32_t ClampWidth(int32_t width) const;
    int32_t ClampHeight(int32_t height) const;

    Core::CDirty m_sizeDirty{true};
    Core::CDirty m_positionDirty{false};
    Core::C2DPoint m_offset;
    Core::C2DDoublePoint m_origin;
    Core::C2DPoint m_position;
    Core::C2DSize m_size;
    Core::C2DPoint m_savedPosition;
    Core::C2DSize m_savedSize;
    Core::CEventProvider m_sizeEvent;
    Core::CEventProvider m_positionEvent;
    bool m_notificationsEnabled = true;
    bool m_layoutEnabled = false;
    bool m_savedLayoutEnabled = false;
    int32_t m_changeDepth = 0;
    bool m_shown = true;
    bool m_shownChanged = false;
    bool m_scalingChanged = false;
    double m_scaling = 1.0;
    IGroupLayoutCell* m_parent = nullptr;
    ILayoutOptions* m_options = nullptr;
    bool m_fixedWidth = false;
    bool m_fixedHeight = false;
    bool m_relayoutPending = false;
    Core::C2DSize m_maxSize{-1, -1};
    Core::C2DSize m_minSize{-1, -1};
};

} // namespace Velmo::Layout
