#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Layout/LayoutCell.h"

namespace Velmo::Layout
{

// Base of the cells holding children: margins, explicit or automatic size, internal
// alignment, the content size and the helpers that groups and tables share. Its relayout
// command listens to the options of every child, so changing an option relayouts the group.
class CBaseGroupLayoutCell : public CLayoutCell, public virtual IGroupLayoutCell
{
public:
    CBaseGroupLayoutCell(int hMargin, int vMargin);

    // ILayoutCell: measures the content when size-dirty and takes the automatic or explicit size.
    void Measure() override;

    // IGroupLayoutCell
    void SetAutoWidth(bool automatic) override;
    void SetAutoHeight(bool automatic) override;
    void SetExplicitSize(const Core::C2DSize& size) override;
    void SetExplicitWidth(int width) override;
    void SetExplicitHeight(int height) override;
    void SetInternalAlignment(const Core::C2DPoint& hv) override;
    void SetInternalHAlign(int align) override;
    int GetInternalHAlign() const override { return m_internalHAlign; }
    void SetInternalVAlign(int align) override;
    int GetInternalVAlign() const override { return m_internalVAlign; }
    void SetHMargin(int margin) override;
    int GetHMargin() const override { return m_hMargin; }
    void SetVMargin(int margin) override;
    int GetVMargin() const override { return m_vMargin; }

    virtual void SetAutoSize(bool automatic);
    virtual void ComputeContentSize(bool measureChildren) = 0;
    // The child's size in this group's units; with measureChildren the child is measured
    // first and its relative dimensions count as its minimum size.
    virtual Core::C2DSize GetChildScaledSize(const CLayoutElement& element, bool measureChildren);

    // A cell's size times its scaling, rounded; (0, 0) for null.
    static Core::C2DSize GetScaledSize(const ILayoutCell* cell);
    // Gives a cell a size expressed in its parent's units.
    static void SetScaledSize(ILayoutCell* cell, const Core::C2DSize& inParentUnits);

protected:
    // Absolute origin of a child at `childPosition` inside the margins, k being this group's
    // absolute scaling.
    Core::C2DDoublePoint ComputeChildOrigin(const Core::C2DDoublePoint& origin,
                                            const Core::C2DPoint& childPosition, double k) const;
    // Where the content block starts along one axis for an internal alignment.
    static int32_t AlignedStart(int align, int32_t self, int32_t content);

    // Join or leave the options changed event of a child element.
    void Listen(CLayoutElement& element);
    void StopListening(CLayoutElement& element);
    // Deletes an owned child.
    static void DestroyChild(CLayoutElement& element);
    // A new element holding a copy of the options.
    static CLayoutElement MakeElement(ILayoutCell* child, const CLayoutOptions& options, int ownership);
    // Completes the insertion of an element in the child list: parent, relayout, listening.
    ILayoutOptions* Adopt(CLayoutElement& element);

    Core::TCommand<CBaseGroupLayoutCell> m_relayoutCommand;
    int32_t m_hMargin;
    int32_t m_vMargin;
    int32_t m_explicitWidth = 0;
    int32_t m_explicitHeight = 0;
    int32_t m_internalHAlign = 0;
    int32_t m_internalVAlign = 0;
    bool m_autoWidth = true;
    bool m_autoHeight = true;
    Core::C2DSize m_contentSize;

private:
    void RunRelayout() { Relayout(); }
    void SetIntAndRelayout(int32_t& field, int value);
};

} // namespace Velmo::Layout
