#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Audio::Plugin
{

class IPluginGUIConnections;

// The GUI object of one plug-in instance (owned by the plug-in internals).
// Its window lives on the GUI thread; state-load notices may come from any
// thread and are carried over to the GUI thread by the GUI itself.
// As ISerializable it writes and reads its own state (the object "GUI" of the
// plug-in state); reading an empty data object restores its defaults.
class IPluginGUI : public virtual Serialization::ISerializable
{
public:
    // Connects the GUI to the links of a plug-in instance; null disconnects.
    virtual void Connect(IPluginGUIConnections* connections) = 0;
    // Stores the parent window and creates or re-parents the GUI window.
    virtual bool Open(Win32::HWND parentWindow) = 0;
    virtual void Close() = 0;
    // True; a changed factor lays the GUI out again.
    virtual bool SetScaleFactor(double scaleFactor) = 0;
    // Changes the shown state when it differs.
    virtual void Show(bool show) = 0;
    virtual void Reserved5() {}
    virtual void Reserved6() {}
    virtual Core::C2DSize GetSize() const = 0;
    virtual void Reserved8() {}
    virtual void Reserved9() {}
    virtual Core::IEventProvider& GetSizeChangedEvent() = 0;
    // Fired when the GUI changes the plug-in's state.
    virtual Core::IEventProvider& GetStateChangedEvent() = 0;
    virtual void Reserved12() {}
    virtual void Reserved13() {}
    // Told before and after the internals read a state.
    virtual void BeginStateLoad() = 0;
    virtual void EndStateLoad() = 0;
    ~IPluginGUI() override = default;
};

} // namespace Velmo::Audio::Plugin
