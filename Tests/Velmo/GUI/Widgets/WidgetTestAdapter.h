#pragma once

#include "Velmo/GUI/LightWidgetAdapter.h"

namespace Velmo::Tests
{
// The light-widget adapter made as a child of a test's top-level window.
class CWidgetTestAdapter : public GUI::CLightWidgetAdapter
{
public:
    using CLightWidgetAdapter::CLightWidgetAdapter;
    bool CreateIn(Win32::HWND parent) { return CreateChildWindow(parent, true, true, 0); }
};
} // namespace Velmo::Tests
