#pragma once

#include <vector>

#include "Velmo/Core/2DDoublePoint.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DSize.h"

namespace Velmo::Layout
{

class IGroupLayoutCell;
class ILayoutOptions;
class CLayoutOptions;

// A node of the layout tree. A cell is a sized object (its size-changed event is the cell's
// size event); it is measured, then placed at an absolute origin. GUI thread only.
class ILayoutCell : public virtual Graphics::I2DSize, public virtual Graphics::IConst2DSize
{
public:
    virtual void RemoveAllChildren() = 0;
    // Lays the cell out again at its stored origin.
    virtual void Relocate() = 0;
    // Measures, then places a root at an absolute origin.
    virtual void LayoutAt(const Core::C2DDoublePoint& origin) = 0;
    virtual void Measure() = 0;
    virtual void UpdateVisibility() = 0;
    virtual void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) = 0;
    virtual ILayoutCell* GetParent() const = 0;
    virtual void SetParent(IGroupLayoutCell* parent, ILayoutOptions* options) = 0;
    // Asks the parent to forget this cell, without destroying it.
    virtual void Detach() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    // Shown, and every ancestor shown.
    virtual bool IsVisible() const = 0;
    virtual void SetScaling(double scaling) = 0;
    virtual double GetScaling() const = 0;
    virtual double GetAbsoluteScaling() const = 0;
    virtual void SetLayoutEnabled(bool enable, bool update) = 0;
    virtual bool IsLayoutEnabled() const = 0;
    virtual void Relayout() = 0;
    // Suspends or resumes the size and position events; answers the previous state.
    virtual bool EnableNotifications(bool enable) = 0;
    virtual void BeginLayoutChange() = 0;
    virtual void EndLayoutChange() = 0;
    virtual Core::C2DPoint GetPosition() const = 0;
    virtual Core::IEventProvider& GetPositionChangedEvent() = 0;
    virtual void SetFixedSize(const Core::C2DSize& size) = 0;
    virtual void SetFixedHeight(const Core::C2DSize& size) = 0;
    virtual void SetFixedWidth(const Core::C2DSize& size) = 0;
    virtual void SetMaxSize(const Core::C2DSize& size) = 0;
    virtual Core::C2DSize GetMaxSize() const = 0;
    virtual void SetMinSize(const Core::C2DSize& size) = 0;
    virtual Core::C2DSize GetMinSize() const = 0;
    virtual Core::C2DPoint GetOffset() const = 0;
    virtual void SetOffset(const Core::C2DPoint& offset) = 0;
};

// A cell holding child cells, with margins, explicit or automatic size and internal alignment.
class IGroupLayoutCell : public virtual ILayoutCell
{
public:
    // Ownership 1 makes the group delete the child when it removes it or is destroyed.
    // Answers the options kept for the child (null when nothing was added).
    virtual ILayoutOptions* AddChild(ILayoutCell* child, const CLayoutOptions& options, int ownership) = 0;
    virtual void RemoveChild(ILayoutCell* child, bool destroy) = 0;
    virtual void SetInsertPosition(ILayoutCell* after) = 0;
    virtual ILayoutCell* GetInsertPosition() const = 0;
    // The children in the order they were entered.
    virtual std::vector<ILayoutCell*> GetChildren() const = 0;
    virtual void SetAutoWidth(bool automatic) = 0;
    virtual void SetAutoHeight(bool automatic) = 0;
    virtual void SetExplicitSize(const Core::C2DSize& size) = 0;
    virtual void SetExplicitWidth(int width) = 0;
    virtual void SetExplicitHeight(int height) = 0;
    virtual void SetInternalAlignment(const Core::C2DPoint& hv) = 0;
    virtual void SetInternalHAlign(int align) = 0;
    virtual int GetInternalHAlign() const = 0;
    virtual void SetInternalVAlign(int align) = 0;
    virtual int GetInternalVAlign() const = 0;
    virtual void SetHMargin(int margin) = 0;
    virtual int GetHMargin() const = 0;
    virtual void SetVMargin(int margin) = 0;
    virtual int GetVMargin() const = 0;
};

} // namespace Velmo::Layout
