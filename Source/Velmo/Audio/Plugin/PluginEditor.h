#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/Const2DSize.h"

namespace Velmo::Audio::Plugin
{

class IPluginGUI;

// The editor window of a plug-in as its hosts see it; all operations on the GUI thread.
// Its size (IConst2DSize) is the size the editor wants for its window.
class IPluginEditor : public virtual Graphics::IConst2DSize
{
public:
    // Opens the editor inside `parentWindow`; false when it could not.
    virtual bool Open(Win32::HWND parentWindow) = 0;
    virtual void Close() = 0;
    virtual bool SetScaleFactor(double scaleFactor) = 0;
    // Called periodically by hosts that drive the editor's idle work.
    virtual void Idle() = 0;
};

// The editor of a plug-in whose internals have a plug-in GUI: forwards to that GUI, which
// the internals own and which outlives the editor.
class CPluginEditor : public virtual IPluginEditor
{
public:
    explicit CPluginEditor(IPluginGUI* gui) : gui(gui) {}
    CPluginEditor(const CPluginEditor&) = delete;
    CPluginEditor& operator=(const CPluginEditor&) = delete;

    // Opens the GUI and shows it; the result is that of the GUI's Open.
    bool Open(Win32::HWND parentWindow) override;
    void Close() override;
    bool SetScaleFactor(double scaleFactor) override;
    void Idle() override {}
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override;

private:
    IPluginGUI* gui;
};

} // namespace Velmo::Audio::Plugin
