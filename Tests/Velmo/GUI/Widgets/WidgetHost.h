#pragma once

// A top-level window with a light-widget adapter over a white root, for driving skin widgets
// with injected input (coordinates relative to the root) and reading their pixels back.

#include "Platform/Win32/Win32Testing.h"

#include "WidgetTestAdapter.h"
#include "../LightWidgetTestHelpers.h"
#include "../Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmo::Tests
{

class CWidgetHost
{
public:
    CWidgetHost(int width, int height) : root(Core::C2DSize(width, height))
    {
        root.graphics.colour = Core::CColor(255, 255, 255);
        top = CreateRecordingWindow(&recorder, nullptr, Win32::WS_VISIBLE, Win32::RECT{0, 0, width, height});
        created = adapter.CreateIn(top);
        adapter.Show(true);
        PumpMessages();
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(adapter.GetNativeHandle(), &origin);
        originX = origin.x;
        originY = origin.y;
    }
    ~CWidgetHost()
    {
        root.RemoveAllChildren();
        adapter.Destroy();
        Win32::DestroyWindow(top);
        PumpMessages();
        Win32::Testing::ResetInput();
    }
    void Add(GUI::ILightWidget& widget, int x, int y)
    {
        widget.SetPosition(Core::C2DPoint(x, y));
        root.AddChild(&widget, 0, nullptr);
        PumpMessages();
    }
    void MoveTo(int x, int y)
    {
        Win32::Testing::MoveMouse(originX + x, originY + y);
        PumpMessages();
    }
    void Button(int button, bool down)
    {
        Win32::Testing::PressMouseButton(button, down);
        PumpMessages();
    }
    void Click(int button = 0)
    {
        Button(button, true);
        Button(button, false);
        // Past the double-click time, so the next click is a click of its own.
        Win32::Testing::AdvanceVirtualClock(1000);
        PumpMessages();
    }
    void Key(int key, bool down)
    {
        Win32::Testing::PressKey(key, down);
        PumpMessages();
    }
    std::vector<uint32_t> Pixels(int& width, int& height)
    {
        Win32::UpdateWindow(adapter.GetNativeHandle());
        PumpMessages();
        return Win32::Testing::ReadWindowPixels(adapter.GetNativeHandle(), &width, &height);
    }

    GUI::Testing::CTestWidget root;
    CWidgetTestAdapter adapter{&root, 0};
    Recorder recorder;
    Win32::HWND top = nullptr;
    bool created = false;
    int originX = 0, originY = 0;
};

// Switches the window layer to the virtual clock for a test's lifetime.
struct VirtualClockScope
{
    VirtualClockScope() { Win32::Testing::SetVirtualClock(true); }
    ~VirtualClockScope() { Win32::Testing::SetVirtualClock(false); }
};

} // namespace Velmo::Tests
