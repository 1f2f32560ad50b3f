/*
 * Walks a parent's child windows by asking the window system for neighbours, with the current
 * widget as the only position kept. Begin finds the top child, jumps to the lowest sibling and
 * searches upward; Next continues upward from the current window.
 */
#include "Velmo/GUI/WidgetIterator.h"

#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{
using namespace Win32;

CWidgetIterator::CWidgetIterator(IWidget* parent, bool allWindows) : parent(parent), allWindows(allWindows)
{
}

IWidget* CWidgetIterator::WidgetAt(HWND window) const
{
    // All windows: a foreign one is seen through its adapter.
    return allWindows ? GetWidgetFromWindow(window) : GetWidgetOfWindow(window);
}

IWidget* CWidgetIterator::Search(HWND window, UINT relation) const
{
    for (HWND w = window; w && IsWindow(w); w = GetWindow(w, relation))
        if (IWidget* widget = WidgetAt(w))
            return widget;
    return nullptr;
}

void CWidgetIterator::FindTopChild()
{
    const HWND handle = parent ? parent->GetNativeHandle() : nullptr;
    current = handle ? Search(GetWindow(handle, GW_CHILD), GW_HWNDNEXT) : nullptr;
}

void CWidgetIterator::Begin()
{
    FindTopChild();
    // The top child serves only as a way to reach its siblings. GW_HWNDLAST may be a window
    // without a widget, so the search climbs from there.
    if (current)
        current = Search(GetWindow(current->GetNativeHandle(), GW_HWNDLAST), GW_HWNDPREV);
}

void CWidgetIterator::Next()
{
    if (current)
        current = Search(GetWindow(current->GetNativeHandle(), GW_HWNDPREV), GW_HWNDPREV);
}

} // namespace Velmo::GUI
