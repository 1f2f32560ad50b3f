/*
 * Keeps the stored state and event providers of a top-level window and answers the interface
 * getters straight from them. A derived class updates the protected fields and raises the events;
 * nothing here calls Win32. The content-size command runs ContentSizeChanged, which forwards to
 * the override that resizes the window. The native handle decides whether the window counts as
 * created.
 */
#pragma once

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/GUI/DefaultButtonManager.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{

// The stored state and event providers of a top-level window; the window
// side is CWindowBase. Positions and sizes are logical pixels. GUI thread
// only; not copyable.
class CWindowRoot : public virtual IWindow, public virtual IWindowProc
{
public:
    CWindowRoot();
    // The content-size command is bound to this object's address, so a copied one would still call
    // into the original.
    CWindowRoot(const CWindowRoot&) = delete;
    CWindowRoot& operator=(const CWindowRoot&) = delete;
    // Drops the button subscriptions, then raises the deleted event.
    ~CWindowRoot() override;

    // IWindow state.
    Win32::HWND GetNativeHandle() const override { return handle; }
    Core::IEventProvider& GetClosedByUserEvent() override { return closedByUserEvent; }
    Core::IEventProvider& GetMovedEvent() override { return movedEvent; }
    IWidget* GetContentWidget() override { return content.object; }
    CDefaultButtonManager& GetDefaultButtonManager() override { return defaultButtons; }
    void SetCloseOnEscape(bool close) override { closeOnEscape = close; }

    // IConstEnable / IConst2DSize / IObject state.
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChangedEvent; }
    bool IsShown() const override { return shown; }
    Core::IEventProvider& GetShownEvent() override { return shownChangedEvent; }
    Core::IEventProvider& GetFocusEvent() override { return focusEvent; }
    float GetOpacity() const override { return opacity; }
    Core::IEventProvider& GetOpacityChangedEvent() override { return opacityChangedEvent; }
    Core::TIArgEventProvider<const IEvent&>& GetNativeEventEvent() override { return nativeEventEvent; }

    // ISystemObject state.
    Core::IEventProvider& GetCreatedEvent() override { return createdEvent; }
    Core::IEventProvider& GetDestroyedEvent() override { return destroyedEvent; }
    bool IsCreated() const override { return handle != nullptr; }

protected:
    // Resizes the window so that its client area is the content's size.
    virtual void OnContentSizeChanged() = 0;
    // A plain member the constructor can bind the command to; the virtual call inside reaches the
    // derived override when the command runs.
    void ContentSizeChanged() { OnContentSizeChanged(); }

    // Null means there is no native window; IsCreated tests nothing else.
    Win32::HWND handle = nullptr;
    Core::CEventProvider createdEvent;
    Core::CEventProvider destroyedEvent;
    // Has no getter here. The destructor raises it when the derived parts are already gone, so a
    // listener must not use the object as a full window.
    Core::CEventProvider deletedEvent;
    Core::CEventProvider sizeChangedEvent;
    Core::CEventProvider focusEvent;
    Core::CEventProvider opacityChangedEvent;
    Core::CEventProvider enableChangedEvent;
    Core::CEventProvider shownChangedEvent;
    Core::CEventProvider closedByUserEvent;
    Core::CEventProvider movedEvent;
    Core::TArgEventProvider<const IEvent&> nativeEventEvent;
    CText title;
    bool enabled = true;
    Core::C2DSize size;
    bool shown = true;
    Core::C2DPoint position;
    float opacity = 1.0f;
    // GetContentWidget hands out the bare pointer and leaves the ownership here.
    Core::TOwnership<IWidget> content;
    Core::TCommand<CWindowRoot> contentSizeCommand;
    CDefaultButtonManager defaultButtons;
    bool closeOnEscape = false;
    bool closedByUser = false;
};

} // namespace Velmo::GUI
