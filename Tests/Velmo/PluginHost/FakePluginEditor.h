#pragma once

// A plug-in editor for the host UI tests: it records the calls it gets in one log line each
// ("open", "close", "scale 1.5"; idles are counted), opens with a size that the test sets,
// and reports its size changes like the real adapters.

#include <functional>
#include <string>

#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Tests
{

class CFakePluginEditor : public virtual Audio::Plugin::IPluginEditor
{
public:
    bool Open(Win32::HWND parentWindow) override
    {
        Log("open");
        parent = parentWindow;
        if (onOpen)
            onOpen(parentWindow);
        if (!opens)
            return false;
        Resize(openWidth, openHeight);
        return true;
    }
    void Close() override
    {
        Log("close");
        parent = nullptr;
        Resize(0, 0);
    }
    bool SetScaleFactor(double scaleFactor) override
    {
        Log("scale " + Number(scaleFactor));
        scale = scaleFactor;
        return true;
    }
    void Idle() override
    {
        ++idles;
        if (onIdle)
            onIdle();
    }
    Core::C2DSize GetSize() const override { return Core::C2DSize(width, height); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }

    // The editor asks for a new size, as a plug-in resizing its view does.
    void Resize(int newWidth, int newHeight)
    {
        if (newWidth == width && newHeight == height)
            return;
        width = newWidth;
        height = newHeight;
        sizeChanged.Notify();
    }
    // The log since the last call.
    std::string Take()
    {
        std::string text;
        text.swap(log);
        return text;
    }

    int openWidth = 640;
    int openHeight = 480;
    bool opens = true;
    std::function<void(Win32::HWND)> onOpen;
    std::function<void()> onIdle;
    Win32::HWND parent = nullptr;
    double scale = 1.0;
    int idles = 0;

private:
    static std::string Number(double value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }
    void Log(const std::string& entry) { log += (log.empty() ? "" : ",") + entry; }

    std::string log;
    int width = 0;
    int height = 0;
    Core::CEventProvider sizeChanged;
};

} // namespace Velmo::Tests
