/*
 * Lays children out in a row, a column or a stack of layers, and can wrap rows and columns into
 * several lines. ComputeContentSize leaves the space the shown children need in m_contentSize;
 * Place then settles relative sizes, shares out the remaining space by stretch and positions the
 * children, recounting the content when a step changes sizes. Both passes must walk the children
 * in the same order and draw their gaps alike, or content size and positions drift apart.
 * m_currentSpacing carries a stretched spacing on to placement, and m_insert marks where the next
 * child goes.
 */
#include "Velmo/Layout/GroupLayoutCell.h"

#include <algorithm>
#include <memory>

namespace Velmo::Layout
{

using Core::C2DDoublePoint;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{

// Axis helpers: "main" runs along the line (x for rows, y for columns), "cross" across it.
int32_t& Main(C2DSize& s, bool vertical) { return vertical ? s.height : s.width; }
int32_t& Cross(C2DSize& s, bool vertical) { return vertical ? s.width : s.height; }
// The const overloads return copies; the ones above return references, so Main(s, vertical) can
// also be assigned to.
int32_t Main(const C2DSize& s, bool vertical) { return vertical ? s.height : s.width; }
int32_t Cross(const C2DSize& s, bool vertical) { return vertical ? s.width : s.height; }
// A coordinate set in the options overrides the flow or alignment on its axis. MainPos and
// CrossPos count only where the matching test here is true.
bool MainSet(const CLayoutOptions& o, bool vertical) { return vertical ? o.IsYSet() : o.IsXSet(); }
bool CrossSet(const CLayoutOptions& o, bool vertical) { return vertical ? o.IsXSet() : o.IsYSet(); }
int32_t MainPos(const CLayoutOptions& o, bool vertical) { return vertical ? o.GetY() : o.GetX(); }
int32_t CrossPos(const CLayoutOptions& o, bool vertical) { return vertical ? o.GetX() : o.GetY(); }
// Rows align their children vertically, columns horizontally.
int CrossAlign(const CLayoutOptions& o, bool vertical) { return vertical ? o.GetHAlign() : o.GetVAlign(); }
C2DPoint MakePoint(int32_t main, int32_t cross, bool vertical)
{
    return vertical ? C2DPoint(cross, main) : C2DPoint(main, cross);
}

// A child's offset inside the group along one axis, from its alignment: the margin for
// 0, centred in the whole group for 1, far edge at the margin for 2.
int32_t AlignedChildPos(int align, int32_t self, int32_t child, int32_t margin)
{
    // Results are relative to the margin, because ComputeChildOrigin adds it again. With self 100,
    // child 20 and margin 10, centring gives 30, so the child starts at 40; far alignment gives
    // 60, so it starts at 70 and ends at 90.
    switch (align)
    {
    case 1:
        return (self - child) / 2 - margin;
    case 2:
        return self - child - 2 * margin;
    default:
        return 0;
    }
}

// Gaps of a fractional spacing: each gap is rounded and the remainder carried to the next.
class CGapCounter
{
public:
    explicit CGapCounter(double spacing) : m_spacing(spacing) {}
    // With spacing 2.4 the gaps run 2, 3, 2, 3, 2, which add up to 12 = 5 * 2.4. The result
    // depends on the calls made before, so measuring and placing must each start a new counter and
    // call this once per shown child.
    int32_t Next()
    {
        m_acc += m_spacing;
        const int32_t r = LayoutRound(m_acc);
        m_acc -= r;
        return r;
    }

private:
    double m_spacing;
    double m_acc = 0.0;
};

} // namespace

CGroupLayoutCell::CGroupLayoutCell(const C2DSize& explicitSize, int hMargin, int vMargin, int spacing, int type)
    : CGroupLayoutCell(explicitSize.width, explicitSize.height, hMargin, vMargin, spacing, type)
{
}

// m_insert is set from m_children, so the list must be declared before it. The explicit size is
// only stored here: automatic sizing is on by default, and Measure uses the explicit size once it
// is switched off.
CGroupLayoutCell::CGroupLayoutCell(int explicitWidth, int explicitHeight, int hMargin, int vMargin, int spacing,
                                   int type)
    : CBaseGroupLayoutCell(hMargin, vMargin), m_insert(m_children.end()), m_spacing(spacing), m_type(type)
{
    m_explicitWidth = explicitWidth;
    m_explicitHeight = explicitHeight;
}

// An owned child is deleted while its element still exists, because SetParent handed it a pointer
// to the options that the element owns.
CGroupLayoutCell::~CGroupLayoutCell()
{
    for (CLayoutElement& element : m_children)
    {
        StopListening(element);
        DestroyChild(element);
    }
    m_children.clear();
}

// The one place that applies m_reverse, so measuring, stretching and placing agree on the order.
// Elements without a cell are skipped, which lets visitors use the cell unchecked. A return in a
// visitor only moves on to the next child, and a visitor must not add or remove elements.
template <class F>
void CGroupLayoutCell::ForEachChild(F&& visit)
{
    if (m_reverse)
    {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            if (it->cell)
                visit(*it);
    }
    else
    {
        for (CLayoutElement& element : m_children)
            if (element.cell)
                visit(element);
    }
}

void CGroupLayoutCell::SetType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    Relayout();
}

void CGroupLayoutCell::SetSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    Relayout();
}

void CGroupLayoutCell::SetSpacingStretch(double stretch)
{
    if (stretch == m_spacingStretch)
        return;
    m_spacingStretch = stretch;
    Relayout();
}

void CGroupLayoutCell::SetReflow(bool reflow)
{
    if (reflow == m_reflow)
        return;
    m_reflow = reflow;
    Relayout();
}

// Only the walking order changes. The stored list stays as it is, so insert positions keep
// referring to the stored order and not to the one on screen.
void CGroupLayoutCell::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    Relayout();
}

// Inserts before m_insert and leaves that iterator alone, so children added in turn end up in call
// order. The returned options are the group's own copy; changing them, not the argument, relayouts
// the group.
ILayoutOptions* CGroupLayoutCell::AddChild(ILayoutCell* child, const CLayoutOptions& options, int ownership)
{
    if (!child)
        return nullptr;
    auto it = m_children.insert(m_insert, MakeElement(child, options, ownership));
    return Adopt(*it);
}

// The cell is looked up by address, and only its first entry is removed. The insert position
// returns to the end in each case, found or not; after an erase this is needed because m_insert
// may have named the erased element.
void CGroupLayoutCell::RemoveChild(ILayoutCell* child, bool destroy)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const CLayoutElement& e) { return e.cell == child; });
    if (child && it != m_children.end())
    {
        StopListening(*it);
        if (destroy)
            DestroyChild(*it);
        m_children.erase(it);
        m_insert = m_children.end();
        Relayout();
        return;
    }
    m_insert = m_children.end();
}

// Null puts the next child first, and an unknown cell puts it last. With children A, B, C and
// after = A, m_insert names B; adding D gives A, D, B, C, and GetInsertPosition then returns D.
void CGroupLayoutCell::SetInsertPosition(ILayoutCell* after)
{
    if (after == GetInsertPosition())
        return;
    if (!after)
    {
        m_insert = m_children.begin();
        return;
    }
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [after](const CLayoutElement& e) { return e.cell == after; });
    m_insert = it == m_children.end() ? it : std::next(it);
}

ILayoutCell* CGroupLayoutCell::GetInsertPosition() const
{
    if (m_children.empty() || m_insert == m_children.begin())
        return nullptr;
    return std::prev(Elements::const_iterator(m_insert))->cell;
}

std::vector<ILayoutCell*> CGroupLayoutCell::GetChildren() const
{
    std::vector<ILayoutCell*> children;
    for (const CLayoutElement& element : m_children)
        if (element.cell)
            children.push_back(element.cell);
    return children;
}

// Children are emptied before they are destroyed, whoever owns them, so a subgroup owned elsewhere
// survives but without children. The relayout waits until the list is empty and m_insert is valid
// again.
void CGroupLayoutCell::RemoveAllChildren()
{
    for (CLayoutElement& element : m_children)
    {
        StopListening(element);
        if (element.cell)
            element.cell->RemoveAllChildren();
        DestroyChild(element);
    }
    m_children.clear();
    m_insert = m_children.end();
    Relayout();
}

void CGroupLayoutCell::UpdateVisibility()
{
    ForEachChild([](CLayoutElement& e) { e.cell->UpdateVisibility(); });
}

// Children are switched with update off, so only this group's own call, made after the children
// are switched, can ask for an update.
void CGroupLayoutCell::SetLayoutEnabled(bool enable, bool update)
{
    ForEachChild([enable](CLayoutElement& e) { e.cell->SetLayoutEnabled(enable, false); });
    CLayoutCell::SetLayoutEnabled(enable, update);
}

bool CGroupLayoutCell::EnableNotifications(bool enable)
{
    ForEachChild([enable](CLayoutElement& e) { e.cell->EnableNotifications(enable); });
    return CLayoutCell::EnableNotifications(enable);
}

// ---- content size ----

void CGroupLayoutCell::ComputeContentSize(bool measureChildren)
{
    // Stretching in Place may have changed the spacing in use. A real measure starts again from
    // the configured spacing, while a recount during placement must keep the stretched one.
    if (measureChildren)
        m_currentSpacing = m_spacing;
    switch (m_type)
    {
    case kRow:
    case kColumn:
        if (m_reflow)
            ReflowContentSize(m_type == kColumn, measureChildren);
        else
            LineContentSize(m_type == kColumn, measureChildren);
        break;
    case kLayerStack:
        StackContentSize(measureChildren);
        break;
    default:
        break;
    }
}

// Adds up the main axis and takes the maximum across it. A row with margins 5 and 3, spacing 4 and
// children of 20x10 and 30x16 gives 5 + 20 + 4 + 30 + 5 = 64 by 16 + 6 = 22.
void CGroupLayoutCell::LineContentSize(bool vertical, bool measureChildren)
{
    const int32_t mm = vertical ? m_vMargin : m_hMargin;
    const int32_t cm = vertical ? m_hMargin : m_vMargin;
    CGapCounter gaps(m_currentSpacing);
    int32_t main = mm;
    int32_t cross = 0;
    int32_t r = 0;
    bool any = false;
    ForEachChild([&](CLayoutElement& e) {
        if (!e.cell->IsShown())
            return;
        const C2DSize s = GetChildScaledSize(e, measureChildren);
        const CLayoutOptions& o = *e.options;
        // A set position counts from the group's edge, margin included, so it replaces the running
        // total instead of adding to it. Later children continue from there.
        main = MainSet(o, vertical) ? MainPos(o, vertical) + Main(s, vertical) : main + Main(s, vertical);
        r = gaps.Next();
        main += r;
        const int32_t candidate = CrossSet(o, vertical) ? CrossPos(o, vertical) + cm + Cross(s, vertical)
                                                        : Cross(s, vertical) + 2 * cm;
        cross = std::max(cross, candidate);
        any = true;
    });
    // The loop adds a gap after each shown child; the one after the last is taken back. With no
    // shown child the main size is the two margins and the cross size 0.
    if (any)
        main -= r;
    main += mm;
    C2DSize content;
    Main(content, vertical) = main;
    Cross(content, vertical) = any ? cross : 0;
    m_contentSize = content;
}

// Layers overlap, so each axis takes the largest need. With margin 5, a child 50 wide needs 60, or
// 85 when its X is set to 30: X already counts from the edge, so only the far margin is added.
// Without shown children the size is (0, 0), margins left out.
void CGroupLayoutCell::StackContentSize(bool measureChildren)
{
    C2DSize content(0, 0);
    ForEachChild([&](CLayoutElement& e) {
        if (!e.cell->IsShown())
            return;
        const C2DSize s = GetChildScaledSize(e, measureChildren);
        const CLayoutOptions& o = *e.options;
        content.width = std::max(content.width, o.IsXSet() ? m_hMargin + o.GetX() + s.width : s.width + 2 * m_hMargin);
        content.height = std::max(content.height, o.IsYSet() ? m_vMargin + o.GetY() + s.height : s.height + 2 * m_vMargin);
    });
    m_contentSize = content;
}

void CGroupLayoutCell::ReflowContentSize(bool vertical, bool measureChildren)
{
    const int32_t mm = vertical ? m_vMargin : m_hMargin;
    const int32_t cm = vertical ? m_hMargin : m_vMargin;
    const bool automatic = vertical ? m_autoHeight : m_autoWidth;
    const bool fixed = vertical ? m_fixedHeight : m_fixedWidth;
    const int32_t current = Main(m_size, vertical);
    // Chooses the length at which lines wrap. An automatic or fixed axis uses the maximum size,
    // where a negative value means no maximum and the current size serves instead. Otherwise a
    // relative size, already resolved against the parent, uses the current size, and the rest use
    // the explicit one.
    int32_t available;
    if (automatic || fixed)
        available = Main(m_maxSize, vertical) >= 0 ? Main(m_maxSize, vertical) : current;
    else
    {
        const bool relative = m_options && (vertical ? m_options->GetRelativeHeight() : m_options->GetRelativeWidth()) >= 0;
        available = relative ? current : (vertical ? m_explicitHeight : m_explicitWidth);
    }
    const int32_t limit = available - 2 * mm;

    CGapCounter gaps(m_currentSpacing);
    int32_t lineMain = 0;
    int32_t lineCross = 0;
    int32_t lineCount = 0;
    int32_t r = 0;
    C2DSize content(0, 0);
    ForEachChild([&](CLayoutElement& e) {
        if (!e.cell->IsShown())
            return;
        const C2DSize s = GetChildScaledSize(e, measureChildren);
        const CLayoutOptions& o = *e.options;
        const int32_t h = Main(s, vertical);
        const bool mainSet = MainSet(o, vertical);
        const int32_t explicitMain = MainPos(o, vertical) + h;
        // The first child always opens a line, even when it is wider than the limit. With limit
        // 100, spacing 10 and children of 40, two fit (40 + 10 + 40 = 90) and the third wraps.
        if (lineMain + h > limit || lineCount == 0)
        {
            Main(content, vertical) = std::max(Main(content, vertical), lineMain);
            lineMain = mainSet ? explicitMain : h;
            Cross(content, vertical) += lineCross + (lineCount > 0 ? cm : 0);
            lineCross = 0;
            lineCount = 0;
        }
        else
            lineMain = mainSet ? explicitMain : lineMain + h;
        r = gaps.Next();
        lineMain += r;
        lineCross = std::max(lineCross, CrossSet(o, vertical) ? cm + Cross(s, vertical) + CrossPos(o, vertical)
                                                             : Cross(s, vertical));
        ++lineCount;
    });
    if (lineCount > 0)
        lineMain -= r;
    Main(content, vertical) = std::max(Main(content, vertical), lineMain) + 2 * mm;
    Cross(content, vertical) += lineCross + 2 * cm;
    m_contentSize = content;
}

// ---- placement ----

void CGroupLayoutCell::Place(const C2DDoublePoint& origin, const C2DPoint& position)
{
    // An invisible group records neither origin nor position, but still passes zeros down so that
    // its children are placed too.
    if (!IsVisible())
    {
        ForEachChild([](CLayoutElement& e) { e.cell->Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0)); });
        return;
    }
    m_origin = origin;
    SetPositionInParent(position, true);

    // Events of the children wait for the end of the pass, so each fires at most once.
    std::vector<ILayoutCell*> resume;
    ForEachChild([&](CLayoutElement& e) {
        if (e.cell->EnableNotifications(false))
            resume.push_back(e.cell);
    });

    // Relative sizes come first because they change the content size, from which the stretch step
    // works out the free space. A total of 0 would be a divisor there, so it skips stretching.
    // Wrapped groups skip it too, as PlaceReflow lets each line stretch by itself.
    const double total = ApplyRelativeSizes();
    if (total != 0 && !m_reflow)
    {
        if (m_type == kRow || m_type == kColumn)
            StretchLine(m_type == kColumn, total);
        else if (m_type == kLayerStack)
            StretchStack(total);
    }

    const double k = GetAbsoluteScaling();
    if (m_type == kRow || m_type == kColumn)
    {
        if (m_reflow)
            PlaceReflow(m_type == kColumn, origin, k);
        else
            PlaceLine(m_type == kColumn, origin, k);
    }
    else if (m_type == kLayerStack)
        PlaceStack(origin, k);

    // Only children that answered true when switched off are switched on again; one that answered
    // false is left as it was.
    for (ILayoutCell* child : resume)
        child->EnableNotifications(true);
}

// Returns the divisor for the stretch step: the sum of the shown children's stretches plus the
// spacing's for lines, the largest of them for a stack. Hidden children add no stretch but still
// get their relative size.
double CGroupLayoutCell::ApplyRelativeSizes()
{
    double total = m_spacingStretch;
    bool remeasure = false;
    ForEachChild([&](CLayoutElement& e) {
        const C2DSize before = GetScaledSize(e.cell);
        C2DSize s = before;
        const CLayoutOptions& o = *e.options;
        const bool shown = e.cell->IsShown();
        if (shown)
            total = m_type == kLayerStack ? std::max(total, o.Stretch()) : total + o.Stretch();
        if (o.RelativeWidth() >= 0)
        {
            // The share is taken from the space inside the margins and cut, not rounded: width 205
            // with margins of 5 leaves 195, and half of that becomes 97.
            s.width = static_cast<int32_t>((m_size.width - 2 * m_hMargin) * o.RelativeWidth());
            // The measure counted this child at its minimum width, so the content size is out of
            // date even when the child already has the right width.
            remeasure = remeasure || m_type == kRow || m_type == kLayerStack;
        }
        if (o.RelativeHeight() >= 0)
        {
            s.height = static_cast<int32_t>((m_size.height - 2 * m_vMargin) * o.RelativeHeight());
            remeasure = remeasure || m_type == kColumn || m_type == kLayerStack;
        }
        if (!(s == before))
        {
            remeasure = remeasure || shown;
            SetScaledSize(e.cell, s);
        }
    });
    if (remeasure)
        ComputeContentSize(false);
    return total;
}

void CGroupLayoutCell::StretchLine(bool vertical, double total)
{
    const int32_t self = Main(m_size, vertical);
    if (self == Main(m_contentSize, vertical))
        return;
    // Space for one unit of stretch. It is negative when the content is larger than the group, and
    // stretching children then shrink. The division is done in double because total is one.
    const double unit = (self - Main(m_contentSize, vertical)) / total;
    double carry = 0.0;
    int32_t n = 0;
    bool changed = false;
    ForEachChild([&](CLayoutElement& e) {
        if (!e.cell->IsShown())
            return;
        ++n;
        const double stretch = e.options->Stretch();
        if (stretch == 0)
            return;
        const C2DSize before = GetScaledSize(e.cell);
        C2DSize s = before;
        // The rounding remainder moves on to the next child, so no pixel is lost: 100 free pixels
        // over three equal stretches become 33, 34 and 33.
        const double v = unit * stretch + carry;
        const int32_t r = LayoutRound(v);
        carry = v - r;
        Main(s, vertical) += r;
        if (!(s == before))
        {
            SetScaledSize(e.cell, s);
            changed = true;
        }
    });
    // Spacing takes its share, plus the remainder still carried, spread over the n - 1 gaps
    // between shown children. With 60 free, two children of stretch 1 and a spacing stretch of 1,
    // each child grows by 20 and the single gap by 20. A lone child has no gap to widen.
    if (n - 1 > 0 && m_spacingStretch != 0)
    {
        // Rows grow the spacing in use, columns the configured one; they agree after a measure.
        const double base = vertical ? m_spacing : m_currentSpacing;
        m_currentSpacing = (m_spacingStretch * unit + carry) / (n - 1) + base;
        // Must be a recount without measuring: a measure would reset m_currentSpacing and undo the
        // line above.
        ComputeContentSize(false);
    }
    else if (changed)
        ComputeContentSize(false);
}

void CGroupLayoutCell::StretchStack(double total)
{
    const int32_t innerWidth = m_size.width - 2 * m_hMargin;
    const int32_t innerHeight = m_size.height - 2 * m_vMargin;
    bool changed = false;
    ForEachChild([&](CLayoutElement& e) {
        const double stretch = e.options->Stretch();
        if (!e.cell->IsShown() || stretch == 0)
            return;
        const C2DSize before = GetScaledSize(e.cell);
        C2DSize s = before;
        // total is the largest stretch, so a child having it fills the inside exactly, and others
        // cover part of their own difference. Inside 200, a child of 100 with stretch 1 against a
        // total of 2 grows to 150; a child larger than the inside shrinks.
        const double f = stretch / total;
        s.width += LayoutRound((innerWidth - s.width) * f);
        s.height += LayoutRound((innerHeight - s.height) * f);
        if (!(s == before))
        {
            SetScaledSize(e.cell, s);
            changed = true;
        }
    });
    if (changed)
        ComputeContentSize(false);
}

void CGroupLayoutCell::PlaceLine(bool vertical, const C2DDoublePoint& origin, double k)
{
    const int32_t mm = vertical ? m_vMargin : m_hMargin;
    const int32_t cm = vertical ? m_hMargin : m_vMargin;
    const int32_t selfCross = Cross(m_size, vertical);
    CGapCounter gaps(m_currentSpacing);
    // Both sizes include the margins, and the result counts from the margin. With self 120,
    // content 64 and margin 5, centring starts at 28, which puts the first child 33 from the edge.
    int32_t main = AlignedStart(vertical ? m_internalVAlign : m_internalHAlign, Main(m_size, vertical),
                                Main(m_contentSize, vertical));
    ForEachChild([&](CLayoutElement& e) {
        // Hidden children take neither space nor a gap, matching LineContentSize.
        if (!e.cell->IsShown())
        {
            e.cell->Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0));
            return;
        }
        const C2DSize s = GetScaledSize(e.cell);
        const CLayoutOptions& o = *e.options;
        // The margin comes off a set position because ComputeChildOrigin adds it back, which keeps
        // the position relative to the group's edge.
        const int32_t pMain = MainSet(o, vertical) ? MainPos(o, vertical) - mm : main;
        const int32_t pCross = CrossSet(o, vertical)
                                   ? CrossPos(o, vertical) - cm
                                   : AlignedChildPos(CrossAlign(o, vertical), selfCross, Cross(s, vertical), cm);
        const C2DPoint p = MakePoint(pMain, pCross, vertical);
        e.cell->Place(ComputeChildOrigin(origin, p, k), p);
        main = pMain + Main(s, vertical) + gaps.Next();
    });
}

// Each child is placed by its own options alone; the internal alignment and the spacing play no
// part in a stack.
void CGroupLayoutCell::PlaceStack(const C2DDoublePoint& origin, double k)
{
    ForEachChild([&](CLayoutElement& e) {
        const C2DSize s = GetScaledSize(e.cell);
        const CLayoutOptions& o = *e.options;
        C2DPoint p;
        p.x = o.IsXSet() ? o.GetX() - m_hMargin : AlignedChildPos(o.GetHAlign(), m_size.width, s.width, m_hMargin);
        p.y = o.IsYSet() ? o.GetY() - m_vMargin : AlignedChildPos(o.GetVAlign(), m_size.height, s.height, m_vMargin);
        e.cell->Place(ComputeChildOrigin(origin, p, k), p);
    });
}

void CGroupLayoutCell::PlaceReflow(bool vertical, const C2DDoublePoint& origin, double k)
{
    // The wrapped lines are laid out by a temporary tree: a group of lines (a row of columns,
    // or a column of rows) holding one fixed-size wrapper per child.
    CGroupLayoutCell lines(m_size, m_hMargin, m_vMargin, vertical ? m_hMargin : m_vMargin, vertical ? kRow : kColumn);
    // Layout goes off before the setters and AddChild calls below, each of which can ask for a
    // relayout. The single Relocate after the loop then lays out the finished tree.
    lines.SetLayoutEnabled(false, false);
    lines.SetSize(m_size);
    lines.SetAutoSize(false);
    lines.SetInternalAlignment(C2DPoint(m_internalHAlign, m_internalVAlign));
    const int32_t available = Main(lines.GetSize(), vertical) - 2 * (vertical ? m_vMargin : m_hMargin);

    struct Placed
    {
        ILayoutCell* child;
        CGroupLayoutCell* line;
        CGroupLayoutCell* wrapper;
    };
    std::vector<Placed> placed;
    CGapCounter gaps(m_currentSpacing);
    CGroupLayoutCell* line = nullptr;
    int32_t y = 0;
    ForEachChild([&](CLayoutElement& e) {
        if (!e.cell->IsShown())
        {
            e.cell->Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0));
            return;
        }
        const C2DSize s = GetScaledSize(e.cell);
        auto* wrapper = new CGroupLayoutCell(s, 0, 0, 0, kColumn);
        wrapper->SetAutoSize(false);
        // Has to break where ReflowContentSize does, or the measured size would not fit the lines
        // built here.
        if (!line || y + Main(s, vertical) > available)
        {
            C2DSize lineSize(0, 0);
            Main(lineSize, vertical) = available;
            line = new CGroupLayoutCell(lineSize, 0, 0, m_spacing, vertical ? kColumn : kRow);
            line->SetSpacingStretch(m_spacingStretch);
            line->SetInternalAlignment(C2DPoint(m_internalHAlign, m_internalVAlign));
            // Only the main axis is fixed, to the full available length, so that stretch and
            // alignment have room to work with. The other axis stays automatic and follows the
            // wrappers.
            if (vertical)
                line->SetAutoHeight(false);
            else
                line->SetAutoWidth(false);
            lines.AddChild(line, CLayoutOptions(), 1);
            y = 0;
        }
        // The wrapper gets a copy of the child's options, so the line applies the child's stretch,
        // alignment and set position to it.
        line->AddChild(wrapper, *e.options, 1);
        placed.push_back({e.cell, line, wrapper});
        const CLayoutOptions& o = *e.options;
        y = MainSet(o, vertical) ? Main(s, vertical) + MainPos(o, vertical) : y + Main(s, vertical);
        y += gaps.Next();
    });
    lines.Relocate();
    for (const Placed& item : placed)
    {
        // The wrapper's size may have been stretched, so it is copied back before the child is
        // placed.
        SetScaledSize(item.child, GetScaledSize(item.wrapper));
        C2DPoint p = item.wrapper->GetPosition();
        // The wrapper's position counts inside its line, which has no margins, and the line's
        // counts inside this group's margins. Their sum is therefore what ComputeChildOrigin
        // expects, with the margins added once.
        p += item.line->GetPosition();
        item.child->Place(ComputeChildOrigin(origin, p, k), p);
    }
}

} // namespace Velmo::Layout
