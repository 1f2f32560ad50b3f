#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/DragDropTarget.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/InputManager.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Win32Events.h"

#include <map>
#include <memory>
#include <string>

namespace Velmo::GUI
{

namespace Private
{
// A mouse event moved into a light widget's coordinates: the wrapped position plus offset.
// Lives on the stack for one call.
class CTranslatedMouseEvent : public virtual IMouseEvent
{
public:
    CTranslatedMouseEvent(const IMouseEvent& event, const Core::C2DPoint& offset) : offset(offset), event(event) {}
    INativeEvent* GetNativeEvent() const override { return event.GetNativeEvent(); }
    Core::C2DPoint GetPosition() const override
    {
        Core::C2DPoint p = event.GetPosition();
        p += offset;
        return p;
    }
    bool IsModifierDown(int modifier) const override { return event.IsModifierDown(modifier); }
    bool IsButtonDown(int button) const override { return event.IsButtonDown(button); }
    bool IsAnyButtonDown() const override { return event.IsAnyButtonDown(); }

private:
    Core::C2DPoint offset;
    const IMouseEvent& event;
};

// The argument of focus notifications that have no native message: every query answers 0.
class CDummyEvent : public virtual IEvent, public virtual INativeEvent
{
public:
    INativeEvent* GetNativeEvent() const override { return const_cast<CDummyEvent*>(this); }
    Win32::UINT GetMessage() const override { return 0; }
    Win32::WPARAM GetWParam() const override { return 0; }
    Win32::LPARAM GetLParam() const override { return 0; }
    Win32::HWND GetNativeHandle() const override { return nullptr; }
    Win32::LRESULT GetResult() const override { return 0; }
    void SetResult(Win32::LRESULT) override {}
};
} // namespace Private

// The adapter's one drag source: a drag starts where a light widget's source is active and
// is passed on to that source, with events in the widget's coordinates.
class CLightWidgetAdapterDragSource : public virtual IDragDropSource
{
public:
    explicit CLightWidgetAdapterDragSource(ILightWidget* root) : root(root) {}

    bool IsActiveAt(const Core::C2DPoint& point) override;
    Graphics::I2DGraphics* GetDragImage() override;
    Core::C2DPoint GetDragImagePosition() override;
    bool IsTypeSupported(const char* type) override;
    int BeginDrag(const Core::C2DPoint& origin, const IMouseEvent& event) override;
    bool GiveFeedback(int operation) override;
    void EndDrag(int operation) override;
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    bool SaveDataForType(System::IClipboard& clipboard, const char* type) const override;

    // A widget leaving the tree during a drag is no longer called, not even to end it.
    void Forget(ILightWidget* widget);

private:
    ILightWidget* root;
    ILightWidget* currentWidget = nullptr;
    IDragDropSource* currentSource = nullptr;
};

// The adapter's one drop target: accepts the union of the types its light widgets registered
// and passes each drag on to the light widget target under the point. The last hit is cached
// while a drag stays at the same point.
class CLightWidgetAdapterDropTarget : public IDragDropTarget
{
public:
    explicit CLightWidgetAdapterDropTarget(ILightWidget* root) : root(root) {}

    bool IsActiveAt(const Core::C2DPoint& point) override;
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    int OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    int OnDragOver(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    void OnDragLeave() override;
    int QueryDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    int OnDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) override;

    // Counts one more (or one less) registration of the type; the entry goes at 0.
    void CountType(const char* type, bool add);
    // A widget leaving the tree during a drag is no longer called, not even to leave.
    void Forget(ILightWidget* widget);

private:
    void Refresh(const Core::C2DPoint& point);
    void Clear();
    // Leaves the current target for the cached one; what the new one answers on entering.
    int SwitchToCached(System::IClipboard& data, const IMouseEvent& event, int allowed);

    std::map<std::string, int> types;
    ILightWidget* root;
    IDragDropTarget* currentTarget = nullptr;
    ILightWidget* currentWidget = nullptr;
    bool dragging = false;
    IDragDropTarget* cachedTarget = nullptr;
    ILightWidget* cachedWidget = nullptr;
    Core::C2DPoint cachedPoint;
};

// The native child widget that hosts a tree of light widgets: it keeps the root and
// the window the same size and enabled state, routes mouse and keyboard input to the
// light widget concerned (in that widget's coordinates), keeps focus, capture and
// hover, and paints the tree. GUI thread only.
class CLightWidgetAdapter : public CWidget, public CWidgetEventsTarget
{
public:
    // Ownership 1: the adapter deletes the root.
    CLightWidgetAdapter(ILightWidget* root, int ownership);
    ~CLightWidgetAdapter() override;

    // CWidget
    bool CreateAsChild(IWidget& parent) override;
    Graphics::I2DGraphics* GetGraphics() override { return &root.object->GetRecursiveGraphics(); }
    IMouseTarget& GetMouseTarget() override { return mouseTarget; }
    IKeyboardTarget& GetKeyboardTarget() override { return keyboardTarget; }
    bool AcceptsMouseAt(const Core::C2DPoint& point) override;
    IWidgetEventsTarget& GetEventsTarget() override { return *this; }
    virtual ILightWidget* GetRootWidget() { return root.object; }

    // IWidgetBase
    void SetMouseSensitive(bool sensitive) override;
    bool IsMouseSensitive() const override;
    void SetCursor(const ICursor* cursor) override;
    const ICursor* GetCursor() const override;

    // Events target: each passes the event on afterwards.
    void OnSize(const ISizeEvent& event) override;
    void OnEnable(const IEnableEvent& event) override;
    void OnDestroy(const IEvent& event) override;

    // Clears focus, hover and capture, then removes every widget under the root.
    void ResetTree();

    IInputManager& GetInputManager() { return inputManager; }
    ILightWidget* GetHovered() const { return mouseTarget.hovered; }

    // The widget the mouse reaches at a point of `widget` (in its coordinates): the shown
    // children are searched top-most first (the last drawn, so of the pages a layer stack
    // piles up the top shown one), each only for points strictly inside it, down to the
    // deepest widget that is enabled, mouse-sensitive and hit; null when nothing takes the
    // point or `widget` is not visible. The one search for the widget under the pointer: the
    // dispatch uses it, and so does whatever asks what a click would reach.
    static ILightWidget* FindMouseWidget(ILightWidget* widget, const Core::C2DPoint& point);
    // The same search for the widget that a click there focuses (it also accepts focus).
    static ILightWidget* FindFocusWidget(ILightWidget* widget, const Core::C2DPoint& point);
    // The widget and its source (or target) active at the point; null when none.
    static ILightWidget* FindDragSourceWidget(ILightWidget* widget, const Core::C2DPoint& point,
                                              IDragDropSource*& source);
    static ILightWidget* FindDropTargetWidget(ILightWidget* widget, const Core::C2DPoint& point,
                                              IDragDropTarget*& target);

    // The drag source and drop target registered with the window; null while none is needed.
    CLightWidgetAdapterDragSource* GetDragSource() const { return inputManager.dragSource.get(); }
    CLightWidgetAdapterDropTarget* GetDropTarget() const { return inputManager.dropTarget.get(); }

private:
    class CMouseTarget;

    class CInputManager : public IInputManager
    {
    public:
        CInputManager(CLightWidgetAdapter& adapter) : adapter(adapter) {}
        ILightWidget* SetFocus(ILightWidget* widget) override;
        ILightWidget* GetFocus() override { return focused; }
        void UpdateAutoFocus() override;
        ILightWidget* SetMouseCapture(ILightWidget* widget) override;
        ILightWidget* GetMouseCapture() override { return capture; }
        bool HasMouseCapture(ILightWidget* widget) override { return widget && widget == capture; }
        void EnableDragSources(bool enable) override;
        void RegisterDropType(const char* type, bool add) override;
        void ForgetWidget(ILightWidget* widget) override;

        CLightWidgetAdapter& adapter;
        ILightWidget* focused = nullptr;
        ILightWidget* capture = nullptr;
        int dragSourceCount = 0;
        int dropTypeCount = 0;
        std::unique_ptr<CLightWidgetAdapterDragSource> dragSource;
        std::unique_ptr<CLightWidgetAdapterDropTarget> dropTarget;
        // Set while the native focus is moved, whose notifications come back here.
        bool changingNativeFocus = false;
    };

    class CMouseTarget : public virtual IMouseTarget
    {
    public:
        explicit CMouseTarget(CLightWidgetAdapter& adapter) : adapter(adapter) {}
        void OnLButtonDown(const IMouseEvent& event) override { Press(event, false); }
        void OnLButtonUp(const IMouseEvent& event) override { Release(event, false); }
        void OnLButtonClick(const IMouseEvent&) override {}
        void OnLButtonDoubleClick(const IMouseEvent& event) override;
        void OnRButtonDown(const IMouseEvent& event) override { Press(event, true); }
        void OnRButtonUp(const IMouseEvent& event) override { Release(event, true); }
        void OnRButtonClick(const IMouseEvent&) override {}
        void OnRButtonDoubleClick(const IMouseEvent& event) override;
        void OnMouseEnter(const IMouseEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseHover(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;
        bool OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

        CLightWidgetAdapter& adapter;
        ILightWidget* hovered = nullptr;

    private:
        void Press(const IMouseEvent& event, bool right);
        void Release(const IMouseEvent& event, bool right);
    };

    class CKeyboardTarget : public virtual IKeyboardTarget
    {
    public:
        explicit CKeyboardTarget(CLightWidgetAdapter& adapter) : adapter(adapter) {}
        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnHotKey(const IHotKeyEvent& event) override;
        bool AcceptsKeyEvent(const IKeyEvent& event) override;
        void OnSetFocus(const IEvent& event) override;
        void OnKillFocus(const IEvent& event) override;

        CLightWidgetAdapter& adapter;
    };

    void OnRootSizeChanged();
    void OnRootEnableChanged();
    // The hosting widget's top-level window is active and the window holds no native capture.
    bool MayAutoFocus() const;
    static bool HasMouseSensitiveWidget(ILightWidget* widget);

    Core::TOwnership<ILightWidget> root;
    CInputManager inputManager;
    CMouseTarget mouseTarget;
    CKeyboardTarget keyboardTarget;
    Core::TCommand<CLightWidgetAdapter> rootSizeCommand;
    Core::TCommand<CLightWidgetAdapter> rootEnableCommand;
};

} // namespace Velmo::GUI
