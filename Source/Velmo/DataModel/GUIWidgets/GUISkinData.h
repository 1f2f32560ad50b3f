#pragma once

// The per-skin state behind a skin host: what the skin built (font files, close and disconnect
// commands, light widgets placed in its layouts, root widgets it owns), its capture state (the
// skin is captured while any of its captured objects is) and its loaded state (a nested skin
// is loaded only while its host is). Close, clear and disconnect dispose of the lists. The
// skin loading fills the lists and the model; this class keeps them. UI thread only.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmo::Core
{
class IMessageLog;
}
namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::AppEngine
{

class CGUISkinData : public virtual Core::ICapture, public virtual Core::IDisconnect
{
public:
    // A nested skin follows its parent's loaded state and is closed with it. Both may be null.
    CGUISkinData(CGUISkinData* parent, Core::IMessageLog* log);
    ~CGUISkinData() override;
    CGUISkinData(const CGUISkinData&) = delete;
    CGUISkinData& operator=(const CGUISkinData&) = delete;

    // Lists of what the skin built.
    // The font becomes an application font of this process until the skin is cleared.
    bool AddFontFile(const char* path);
    // Owned; run at close, destroyed at clear.
    void AddCloseCommand(Core::ICommand* command);
    // A widget placed into one of the skin's layouts: taken out of its parent at disconnect.
    void AddLightWidget(GUI::ILightWidget* widget);
    // Owned: hidden and destroyed at disconnect, destroyed at clear.
    void AddRootWidget(GUI::ILightWidget* widget);
    // Owned; run once at disconnect.
    void AddDisconnectCommand(Core::ICommand* command);
    // The skin is captured while this object is.
    void AddCapture(Core::IConstCapture* captured);

    // Runs the close commands, then those of the nested skins.
    void Close();
    // Close, then disposes of every list.
    void Clear();
    // Runs the disconnect commands, takes the skin's widgets out, leaves the captured objects
    // and the parent.
    void Disconnect() override;

    bool IsLoaded() const;
    void SetLoaded(bool loaded);
    Core::IEventProvider& GetLoadedChangedEvent() { return loadedChangedEvent; }
    Core::IMessageLog* GetMessageLog() const { return log; }

    // ICapture: counted; the events fire at the first begin and the last end.
    void BeginCapture() override;
    void EndCapture() override;
    bool IsCapturing() const override { return captureCount > 0; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }

private:
    void OnParentLoadedChanged();
    void AddChild(CGUISkinData* child) { children.push_back(child); }
    void RemoveChild(CGUISkinData* child);
    void LeaveParent();
    void LeaveCaptures();

    CGUISkinData* parent;
    Core::IMessageLog* log;
    std::vector<std::string> fontFiles;
    std::vector<std::unique_ptr<Core::ICommand>> closeCommands;
    std::vector<GUI::ILightWidget*> lightWidgets;
    std::vector<std::unique_ptr<GUI::ILightWidget>> rootWidgets;
    std::vector<std::unique_ptr<Core::ICommand>> disconnectCommands;
    std::vector<Core::IConstCapture*> captures;
    std::vector<CGUISkinData*> children;
    int captureCount = 0;
    bool loaded = false;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider loadedChangedEvent;
    Core::TCommand<CGUISkinData> parentLoadedCommand{this, &CGUISkinData::OnParentLoadedChanged};
    Core::TCommand<CGUISkinData> beginCommand{this, &CGUISkinData::BeginCapture};
    Core::TCommand<CGUISkinData> endCommand{this, &CGUISkinData::EndCapture};
};

} // namespace Velmo::AppEngine
