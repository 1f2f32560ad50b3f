#pragma once

// Windows of a skin (WINDOW, VUIML_WINDOW): their style flags, the controller attached to each
// (visibility, modality, stored position, reset of the position on close) and the model objects
// through which the skin's model reads and drives the window. Loading and GUI thread.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/AppEngine/SkinUI/SkinWidgetOpenList.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::GUI
{
class IWindow;
class CGenericWindow;
} // namespace Velmo::GUI

namespace Velmo::AppEngine
{

// Controls one skin window: shows it once the skin opened it (its own open list then opens
// the window's content), disables its owner while it is shown modal, keeps its screen position
// (unset: 2^53) and forgets it on close when asked. The window is not owned; every operation
// does nothing without it. GUI thread; not copyable.
class CWindowController : public CWidgetOpenList, public virtual Core::IDisconnect
{
public:
    static constexpr double Unset = 9007199254740992.0;

    explicit CWindowController(GUI::IWindow* window);
    ~CWindowController() override;

    void SetVisible(bool show);
    bool IsVisible() const;
    void SetModal(bool modal);
    bool IsModal() const { return modal; }
    void SetHPosition(double x) { SetPosition(hPosition, x, hPositionEvent); }
    double GetHPosition() const { return hPosition; }
    void SetVPosition(double y) { SetPosition(vPosition, y, vPositionEvent); }
    double GetVPosition() const { return vPosition; }
    void SetResetPositionOnClose(bool reset) { resetOnClose = reset; }
    // The open command: the skin finished opening the window.
    bool OnWindowOpened();
    // A new command that runs OnWindowOpened; the caller owns it.
    Core::TIReturnCommand<bool>* CreateOpenCommand();

    Core::IEventProvider& GetHPositionEvent() { return hPositionEvent; }
    Core::IEventProvider& GetVPositionEvent() { return vPositionEvent; }
    Core::IEventProvider& GetVisibilityEvent() { return visibilityEvent; }
    // The window's title, for the model.
    const char* GetTitle() const;
    void SetTitle(const char* title);
    GUI::IWindow* GetWindow() const { return window; }

    void Disconnect() override;

private:
    void SetPosition(double& stored, double value, Core::CEventProvider& event);
    void ApplyPosition(bool clampToDesktop);
    void ResetPositions();
    bool HasNativeWindow() const;
    void OnDestroyed();
    void OnShownChanged();
    void OnMoved();

    GUI::IWindow* window;
    bool resetOnClose = false;
    Core::CEventProvider hPositionEvent;
    Core::CEventProvider vPositionEvent;
    Core::CEventProvider visibilityEvent;
    bool modal = false;
    bool opened = false;
    double hPosition = Unset;
    double vPosition = Unset;
    bool positionApplied = false;
    bool showingGuard = true;
    Core::TCommand<CWindowController> destroyedListener;
    Core::TCommand<CWindowController> shownListener;
    Core::TCommand<CWindowController> movedListener;
};

namespace SkinUI
{
// Clears the window's creation flags and sets them from the style attributes; true.
bool ApplyWindowStyleAttributes(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window,
                                const Containers::IConstNamedAttributes& attributes);
// Attaches a controller to the window, applies visibility, modality, enabling, opacity, title,
// position and reset-on-close, queues the open command, opens the window's own open list level,
// and publishes the wanted objects. False when a descriptor attribute or a registration failed.
bool ApplyWindowAttributes(CSkinUIElementsHandler& handler, GUI::IWindow& window,
                           const Containers::IConstNamedAttributes& attributes);
} // namespace SkinUI

} // namespace Velmo::AppEngine
