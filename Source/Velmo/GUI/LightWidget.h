#pragma once

#include "Velmo/Containers/Iterator.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/Value.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/InputManager.h"
#include "Velmo/GUI/KeyEventsManager.h"
#include "Velmo/Graphics/2DGraphics.h"
#include "Velmo/Graphics/Bitmap.h"

#include <memory>
#include <vector>

namespace Velmo::GUI
{
class ICursor;

// A widget without a native window. Light widgets form trees; the root is hosted
// by one native widget (the light-widget adapter), which routes input to them and
// paints them. Positions are relative to the parent. GUI thread only.
class ILightWidget : public virtual IWidgetBase
{
public:
    virtual IInputManager* GetHost() = 0;
    // Ownership 1: the new parent deletes the widget. Null detaches it.
    virtual void SetParent(ILightWidget* parent, int ownership, ILightWidget* insertAfter) = 0;
    // Makes the widget the root of a host's tree.
    virtual void SetHost(IWidget* hostWidget, IInputManager* host) = 0;
    // (0, 0) without a hosting widget.
    virtual Core::C2DPoint GetScreenPosition() = 0;
    virtual Core::IEventProvider& GetVisibilityChangedEvent() = 0;
    // Raises the visibility event here and in every descendant.
    virtual void NotifyVisibilityChanged() = 0;
    // Raises the generic event here and in every descendant.
    virtual void NotifyPositionChanged() = 0;
    virtual ILightWidget* GetParent() = 0;
    // Appends, or places just after insertAfter; a present child only takes the new ownership.
    virtual void AddChild(ILightWidget* child, int ownership, ILightWidget* insertAfter) = 0;
    // The ownership the child had (0 when not a child); the caller owns it when 1.
    virtual int RemoveChild(ILightWidget* child) = 0;
    virtual void RemoveAllChildren() = 0;
    // In drawing order; the caller deletes the iterator.
    virtual Containers::IIterator<ILightWidget>* GetChildren() = 0;
    virtual const Graphics::I2DGraphics* GetGraphics() const = 0;
    // The widget's own drawing; its size is the widget's size.
    virtual Graphics::I2DGraphics* GetGraphics() = 0;
    virtual const Graphics::I2DGraphics& GetRecursiveGraphics() const = 0;
    // Draws the widget and its subtree.
    virtual Graphics::I2DGraphics& GetRecursiveGraphics() = 0;
    virtual IKeyboardTarget* GetKeyboardTarget() = 0;
    virtual IMouseTarget* GetMouseTarget() = 0;
    virtual IDragDropSource* FindDragDropSource(const Core::C2DPoint& point) = 0;
    virtual IDragDropTarget* FindDropTarget(const Core::C2DPoint& point) = 0;
    virtual Core::TIConstValue<IWidgetBase::EWidgetState>& GetState() = 0;
    virtual void SetDoubleBuffered(bool buffered) = 0;
    virtual bool IsDoubleBuffered() const = 0;
    // A compositing operator of the drawing surface; 2 is ordinary source-over.
    virtual void SetBlendMode(int mode) = 0;
    virtual int GetBlendMode() const = 0;
};

// The common light widget: visibility, position, opacity, blend mode, focus and
// state, input routing into controllers, invalidation up to the host and the
// drawing of the subtree. A derived class supplies its graphics (GetGraphics),
// calls ConnectGraphics() once it exists and DisconnectGraphics() in its destructor.
class CLightWidget : public virtual ILightWidget
{
public:
    CLightWidget();
    ~CLightWidget() override;
    CLightWidget(const CLightWidget&) = delete;
    CLightWidget& operator=(const CLightWidget&) = delete;

    // ILightWidget
    IInputManager* GetHost() override;
    void SetParent(ILightWidget* parent, int ownership, ILightWidget* insertAfter) override;
    void SetHost(IWidget* hostWidget, IInputManager* host) override;
    Core::C2DPoint GetScreenPosition() override;
    Core::IEventProvider& GetVisibilityChangedEvent() override { return visibilityChangedEvent; }
    void NotifyVisibilityChanged() override;
    void NotifyPositionChanged() override;
    ILightWidget* GetParent() override { return parent; }
    void AddChild(ILightWidget* child, int ownership, ILightWidget* insertAfter) override;
    int RemoveChild(ILightWidget* child) override;
    void RemoveAllChildren() override;
    Containers::IIterator<ILightWidget>* GetChildren() override;
    const Graphics::I2DGraphics* GetGraphics() const override;
    Graphics::I2DGraphics* GetGraphics() override = 0;
    const Graphics::I2DGraphics& GetRecursiveGraphics() const override { return recursiveGraphics; }
    Graphics::I2DGraphics& GetRecursiveGraphics() override { return recursiveGraphics; }
    IKeyboardTarget* GetKeyboardTarget() override { return &lightKeyboardTarget; }
    IMouseTarget* GetMouseTarget() override { return &lightMouseTarget; }
    IDragDropSource* FindDragDropSource(const Core::C2DPoint& point) override;
    IDragDropTarget* FindDropTarget(const Core::C2DPoint& point) override;
    Core::TIConstValue<EWidgetState>& GetState() override { return state; }
    void SetDoubleBuffered(bool buffered) override;
    bool IsDoubleBuffered() const override { return recursiveGraphics.doubleBuffered; }
    void SetBlendMode(int mode) override;
    int GetBlendMode() const override { return blendMode; }

    // Own operations
    virtual Core::TIArgEventProvider<const Core::C2DRectangle&>& GetInvalidatedAreaEvent()
    {
        return invalidatedAreaEvent;
    }
    // The controllers that get the input; derived widgets return their own.
    virtual IKeyboardTarget* GetKeyboardController() { return &keyboardController; }
    virtual IMouseTarget* GetMouseController() { return &mouseController; }

    // IConstEnable, IEnable
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    void Enable(bool enable) override;

    // IConst2DSize, I2DSize: those of the own graphics
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChangedEvent; }
    void SetSize(const Core::C2DSize& size) override;

    // IObject
    Win32::HWND GetTopLevelWindow() override;
    void Show(bool show) override;
    bool IsShown() const override { return shown; }
    bool IsVisible() const override;
    Core::IEventProvider& GetShownEvent() override { return shownChangedEvent; }
    void SetPosition(const Core::C2DPoint& position) override;
    void MoveBy(const Core::C2DPoint& delta) override;
    Core::C2DPoint GetPosition() const override { return position; }
    void BringToFront() override;
    bool IsTransparent() const override;
    void SetFocus(bool focus) override;
    bool HasFocus() const override;
    Core::IEventProvider& GetFocusEvent() override { return focusChangedEvent; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return static_cast<float>(opacity); }
    Core::IEventProvider& GetOpacityChangedEvent() override { return opacityChangedEvent; }
    Core::TIArgEventProvider<const IEvent&>& GetNativeEventEvent() override { return nativeEvent; }

    // IWidgetBase
    void SetAcceptFocus(bool accept) override { acceptFocus = accept; }
    bool GetAcceptFocus() const override { return acceptFocus; }
    void SetAutoFocus(bool autoFocus) override;
    bool GetAutoFocus() const override { return lightMouseTarget.autoFocus; }
    bool IsMouseInside() const override { return lightMouseTarget.mouseInside; }
    bool HasMouseCapture() const override;
    bool HitTest(const Core::C2DPoint& point) override;
    Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseHoverEvent() override { return mouseHoverEvent; }
    Core::IEventProvider& GetMouseInsideEvent() override { return mouseInsideEvent; }
    Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseMoveEvent() override { return mouseMoveEvent; }
    Core::TIArgEventProvider<const IMouseEvent&>& GetMouseButtonEvent() override { return mouseButtonEvent; }
    Core::TIArgEventProvider<const IMouseEvent&>& GetMouseDoubleClickEvent() override { return mouseDoubleClickEvent; }
    Core::TIArgEventProvider<const IMouseWheelEvent&>& GetMouseWheelEvent() override { return mouseWheelEvent; }
    void SetMouseSensitive(bool sensitive) override { mouseSensitive = sensitive; }
    bool IsMouseSensitive() const override { return mouseSensitive; }
    Core::TIArgEventProvider<const IKeyEvent&>& GetKeyDownEvent(IKeyEventFilter* filter) override;
    Core::TIArgEventProvider<const IKeyEvent&>& GetKeyUpEvent(IKeyEventFilter* filter) override;
    bool AddDragDropSource(IDragDropSource* source) override;
    bool RemoveDragDropSource(IDragDropSource* source) override;
    bool AddDragDropTarget(IDragDropTarget* target) override;
    bool RemoveDragDropTarget(IDragDropTarget* target) override;
    // Marks the area's content and passes it up the tree; `all` is implied.
    void Invalidate(const Core::C2DRectangle& area, bool all) override;
    void InvalidateAll() override;
    void SetCursor(const ICursor* cursor) override;
    const ICursor* GetCursor() const override { return cursor.get(); }
    IWidget* GetParentWidget() override;
    Core::C2DPoint GetAbsolutePosition() const override;
    Core::IEventProvider& GetGenericEvent() override { return genericEvent; }

    void Invalidate(const Core::C2DRectangle& area) { Invalidate(area, true); }
    // Pixel size of the back buffer, (0, 0) without one (for tests).
    Core::C2DSize GetBackBufferSize() const;

protected:
    // Listens to the own graphics' redraw and size events.
    void ConnectGraphics();
    void DisconnectGraphics();
    // 0 disabled, else 3 mouse inside, else 2 focused, else 1.
    void UpdateState();

private:
    // Draws the owner and its subtree, through a back buffer when asked or needed.
    class CRecursiveGraphics : public virtual Graphics::I2DGraphics
    {
    public:
        explicit CRecursiveGraphics(CLightWidget& owner);
        ~CRecursiveGraphics() override;

        void Draw(Graphics::IDrawSurface& surface) override;
        bool HitTest(const Core::C2DPoint& point) const override;
        bool SetOpacity(double opacity) override;
        Core::C2DSize GetSize() const override { return owner.GetSize(); }
        Core::IEventProvider& GetSizeChangedEvent() override;
        void SetSize(const Core::C2DSize& size) override { owner.SetSize(size); }
        Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() override { return redrawEvent; }
        bool IsTransparent() const override;
        void ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                             const Core::C2DRectangle& clip) override;
        void SetScaleFactor(double factor) override;

        void OnInvalidatedArea(const Core::C2DRectangle& area);
        void DrawContent(Graphics::IDrawSurface& surface);
        void DrawBuffered(Graphics::IDrawSurface& surface, double opacity);

        CLightWidget& owner;
        Core::TArgEventProvider<const Core::C2DRectangle&> redrawEvent;
        Core::TArgCommand<CRecursiveGraphics, const Core::C2DRectangle&> invalidatedListener;
        bool doubleBuffered = false;
        std::unique_ptr<Graphics::IBitmap> backBuffer;
        bool bufferDirty = true;
    };

    // Routes the adapter's mouse calls into the controller and the widget's events.
    class CLightMouseTarget : public virtual IMouseTarget
    {
    public:
        explicit CLightMouseTarget(CLightWidget& owner) : owner(owner) {}
        void OnLButtonDown(const IMouseEvent& event) override;
        void OnLButtonUp(const IMouseEvent& event) override;
        void OnLButtonClick(const IMouseEvent& event) override;
        void OnLButtonDoubleClick(const IMouseEvent& event) override;
        void OnRButtonDown(const IMouseEvent& event) override;
        void OnRButtonUp(const IMouseEvent& event) override;
        void OnRButtonClick(const IMouseEvent& event) override;
        void OnRButtonDoubleClick(const IMouseEvent& event) override;
        void OnMouseEnter(const IMouseEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseHover(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;
        bool OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

        CLightWidget& owner;
        bool mouseInside = false;
        bool autoFocus = false;

    private:
        void Press(const IMouseEvent& event);
    };

    class CLightKeyboardTarget : public virtual IKeyboardTarget
    {
    public:
        explicit CLightKeyboardTarget(CLightWidget& owner) : owner(owner) {}
        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnHotKey(const IHotKeyEvent& event) override;
        bool AcceptsKeyEvent(const IKeyEvent& event) override;
        void OnSetFocus(const IEvent& event) override;
        void OnKillFocus(const IEvent& event) override;

        CLightWidget& owner;
    };

    using Holder = Core::TOwnership<ILightWidget>;

    void InvalidateRect(const Core::C2DRectangle& area, bool markContent);
    void InvalidateInParent();
    void OnGraphicsSizeChanged();
    void OnGraphicsRedraw(const Core::C2DRectangle& area);
    void RegisterDragDrop(IInputManager& host, bool add);
    static void RegisterDropTypes(IInputManager& host, IDragDropTarget& target, bool add);
    // Drops the host's records of this widget and of every descendant.
    void ForgetSubtree(IInputManager& host);
    void HandOverScaleFactor(IWidget* previousHostWidget);
    void UpdateAutoFocus();
    ILightWidget* Root();

    std::vector<std::unique_ptr<Holder>> children;
    bool shown = true;
    bool enabled = true;
    bool mouseSensitive = true;
    Core::C2DPoint position;
    double opacity = 1.0;
    int blendMode = 2;
    Core::TValue<EWidgetState> state{kNormal};
    std::unique_ptr<ICursor> cursor;
    ILightWidget* parent = nullptr;
    IWidget* hostWidget = nullptr;
    IInputManager* host = nullptr;

    Core::CEventProvider shownChangedEvent;
    Core::CEventProvider enableChangedEvent;
    Core::CEventProvider positionChangedEvent;
    Core::CEventProvider invalidatedEvent;
    Core::TArgEventProvider<const Core::C2DRectangle&> invalidatedAreaEvent;
    Core::CEventProvider sizeChangedEvent;
    Core::CEventProvider mouseInsideEvent;
    Core::CEventProvider focusChangedEvent;
    Core::CEventProvider opacityChangedEvent;
    Core::CEventProvider genericEvent;
    Core::CEventProvider visibilityChangedEvent;
    Core::TArgEventProvider<const Core::C2DPoint&> mouseHoverEvent;
    Core::TArgEventProvider<const Core::C2DPoint&> mouseMoveEvent;
    Core::TArgEventProvider<const IMouseEvent&> mouseButtonEvent;
    Core::TArgEventProvider<const IMouseEvent&> mouseDoubleClickEvent;
    Core::TArgEventProvider<const IMouseWheelEvent&> mouseWheelEvent;
    Core::TArgEventProvider<const IEvent&> nativeEvent;
    CKeyEventsManager keyDownEvents;
    CKeyEventsManager keyUpEvents;

    CKeyboardTarget keyboardController;
    CMouseTarget mouseController;
    CLightMouseTarget lightMouseTarget;
    CLightKeyboardTarget lightKeyboardTarget;
    CRecursiveGraphics recursiveGraphics;
    bool acceptFocus = true;
    Core::TArgCommand<CLightWidget, const Core::C2DRectangle&> invalidateCommand;
    Core::TCommand<CLightWidget> sizeCommand;
    Core::C2DSize lastSize;
    std::vector<IDragDropSource*> dragSources;
    std::vector<IDragDropTarget*> dropTargets;
    bool reentrancyGuard = false;
    // Set while the base is destroyed: the derived part and its graphics are gone.
    bool destroying = false;
};

} // namespace Velmo::GUI
