#pragma once

#include <string>
#include <vector>

#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Tests
{

// A plug-in GUI that records what it is asked: its current connections, the window calls
// ("open", "close", "show", "hide") in order and the last scale factor. Optionally reports
// its destruction through `destroyed`.
class CFakePluginGUI : public virtual Audio::Plugin::IPluginGUI
{
public:
    explicit CFakePluginGUI(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~CFakePluginGUI() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    void Connect(Audio::Plugin::IPluginGUIConnections* value) override { connections = value; }
    bool Open(Win32::HWND) override
    {
        calls.push_back("open");
        return openResult;
    }
    void Close() override { calls.push_back("close"); }
    bool SetScaleFactor(double factor) override
    {
        scaleFactor = factor;
        return true;
    }
    void Show(bool show) override { calls.push_back(show ? "show" : "hide"); }
    Core::C2DSize GetSize() const override { return size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    Core::IEventProvider& GetStateChangedEvent() override { return stateChanged; }
    void BeginStateLoad() override {}
    void EndStateLoad() override {}
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    Audio::Plugin::IPluginGUIConnections* connections = nullptr;
    std::vector<std::string> calls;
    bool openResult = true;
    double scaleFactor = 0.0;
    Core::C2DSize size;
    Core::CEventProvider sizeChanged;
    Core::CEventProvider stateChanged;

private:
    bool* destroyed;
};

} // namespace Velmo::Tests
