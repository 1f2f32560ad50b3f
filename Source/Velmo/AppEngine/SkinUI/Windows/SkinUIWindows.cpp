#include "Velmo/AppEngine/SkinUI/Windows/SkinUIWindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Win32/Win32.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/GUI/GenericWindow.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::AppEngine
{

namespace
{

class COpenedCommand : public Core::TIReturnCommand<bool>
{
public:
    explicit COpenedCommand(CWindowController& controller) : controller(controller) {}
    bool Execute() override { return controller.OnWindowOpened(); }

private:
    CWindowController& controller;
};

} // namespace

CWindowController::CWindowController(GUI::IWindow* controlled)
    : window(controlled),
      destroyedListener(this, &CWindowController::OnDestroyed),
      shownListener(this, &CWindowController::OnShownChanged),
      movedListener(this, &CWindowController::OnMoved)
{
    if (window != nullptr)
    {
        window->GetDestroyedEvent().AddListener(destroyedListener);
        window->GetShownEvent().AddListener(shownListener);
        window->GetMovedEvent().AddListener(movedListener);
    }
}

CWindowController::~CWindowController()
{
    Disconnect();
}

void CWindowController::Disconnect()
{
    if (window == nullptr)
        return;
    window->GetDestroyedEvent().RemoveListener(destroyedListener);
    window->GetShownEvent().RemoveListener(shownListener);
    window->GetMovedEvent().RemoveListener(movedListener);
    window = nullptr;
}

bool CWindowController::HasNativeWindow() const
{
    return window != nullptr && window->GetNativeHandle() != nullptr;
}

bool CWindowController::IsVisible() const
{
    return window != nullptr && window->IsShown();
}

void CWindowController::OnDestroyed()
{
    Reset();
    CWidgetOpenList::SetOpen(false);
    opened = false;
    positionApplied = false;
}

void CWindowController::OnShownChanged()
{
    if (window != nullptr && !window->IsShown())
    {
        // However the window was hidden (the user's close box included), its owner is usable again.
        if (modal && HasNativeWindow())
            window->SetModal(false);
        if (resetOnClose)
            ResetPositions();
    }
    if (showingGuard)
        visibilityEvent.Notify();
}

void CWindowController::OnMoved()
{
    if (window == nullptr || !positionApplied)
        return;
    const Core::C2DPoint position = window->GetPosition();
    if (position.x != hPosition)
    {
        hPosition = position.x;
        hPositionEvent.Notify();
    }
    if (position.y != vPosition)
    {
        vPosition = position.y;
        vPositionEvent.Notify();
    }
}

void CWindowController::ResetPositions()
{
    if (hPosition != Unset)
    {
        hPosition = Unset;
        hPositionEvent.Notify();
    }
    if (vPosition != Unset)
    {
        vPosition = Unset;
        vPositionEvent.Notify();
    }
}

void CWindowController::ApplyPosition(bool clampToDesktop)
{
    // The stored position is read before centring, whose move would report the centred one.
    const double x = hPosition, y = vPosition;
    if (x == Unset || y == Unset)
    {
        const bool applied = positionApplied;
        positionApplied = false;
        GUI::CenterWindowOnOwner(*window);
        positionApplied = applied;
    }
    Core::C2DPoint position = window->GetPosition();
    if (x != Unset)
        position.x = static_cast<int>(std::lround(x));
    if (y != Unset)
        position.y = static_cast<int>(std::lround(y));
    if (clampToDesktop)
    {
        // Keeps the whole window on the virtual desktop.
        const int left = Win32::GetSystemMetrics(Win32::SM_XVIRTUALSCREEN);
        const int top = Win32::GetSystemMetrics(Win32::SM_YVIRTUALSCREEN);
        const int width = Win32::GetSystemMetrics(Win32::SM_CXVIRTUALSCREEN);
        const int height = Win32::GetSystemMetrics(Win32::SM_CYVIRTUALSCREEN);
        if (width > 0 && height > 0)
        {
            const Core::C2DSize size = window->GetSize();
            const int w = std::min(size.width, width), h = std::min(size.height, height);
            position.x = std::max(left, std::min(position.x, left + width - w));
            position.y = std::max(top, std::min(position.y, top + height - h));
        }
    }
    window->SetPosition(position);
}

void CWindowController::SetVisible(bool show)
{
    if (window == nullptr)
        return;
    if (show && opened)
    {
        if (!HasNativeWindow())
        {
            showingGuard = false;
            window->Show(false);
            showingGuard = true;
        }
        CWidgetOpenList::SetOpen(true);
        Execute();
        if (HasNativeWindow())
        {
            positionApplied = true;
            ApplyPosition(true);
        }
    }
    if (HasNativeWindow())
        window->SetModal(show && modal);
    window->Show(show);
    if (!show && resetOnClose)
        ResetPositions();
}

void CWindowController::SetModal(bool value)
{
    if (value == modal)
        return;
    modal = value;
    if (HasNativeWindow())
        window->SetModal(window->IsShown() && modal);
}

void CWindowController::SetPosition(double& stored, double value, Core::CEventProvider& event)
{
    if (value == stored)
        return;
    stored = value;
    if (HasNativeWindow() && opened && window->IsShown())
    {
        // The move is ours: the other coordinate stays as stored (an unset one keeps centring).
        const bool applied = positionApplied;
        positionApplied = false;
        ApplyPosition(false);
        positionApplied = applied;
    }
    // Whoever shows this coordinate learns its new value.
    event.Notify();
}

bool CWindowController::OnWindowOpened()
{
    opened = true;
    if (window == nullptr)
        return true;
    SetVisible(window->IsShown());
    return HasNativeWindow();
}

Core::TIReturnCommand<bool>* CWindowController::CreateOpenCommand()
{
    return new COpenedCommand(*this);
}

const char* CWindowController::GetTitle() const
{
    return window != nullptr ? window->GetTitle() : "";
}

void CWindowController::SetTitle(const char* title)
{
    if (window != nullptr)
        window->SetTitle(title);
}

namespace SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;

std::string WantedWindowName(CSkinUIElementsHandler& handler, const Attributes& attributes, const char* suffix)
{
    return UIAttributeTables::OpenElementExposure(handler, attributes).SkinObjectName(suffix);
}

// A param over owner's property; `position` builds the window position descriptor.
template <class Owner, class S, class G, class GO, class SO>
bool ExposeWindowParam(CSkinUIElementsHandler& handler, const Attributes& attributes, const char* suffix, int type,
                       double max, double defaultValue, bool position, Owner& owner, G (GO::*getter)() const,
                       void (SO::*setter)(S), Core::IEventProvider* event)
{
    const std::string name = WantedWindowName(handler, attributes, suffix);
    if (name.empty())
        return true;
    CSkinModelFactory& factory = handler.GetModelFactory();
    CParamInfo info(2, 0, 0, 0);
    bool ok = true;
    if (position)
    {
        info.SetName(std::strcmp(suffix, "h_position") == 0 ? "H Position" : "V Position");
        info.SetMin(0);
        info.SetMax(max);
        info.SetDefault(defaultValue);
        ok = factory.ReadParamRangeAttributes(info, attributes, suffix);
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
    }
    else
    {
        info.SetName(name.c_str());
        ok = factory.ReadDerivedInfoAttributes(info, attributes, suffix);
        info.SetMin(0);
        info.SetMax(max);
        info.SetDefault(defaultValue);
    }
    info.SetType(type);
    using Wrapper = DataModel::Objects::TCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo,
                                                             CParamInfo, S, G>;
    auto* wrapper = new Wrapper(&owner, getter, setter, event);
    wrapper->GetInfo() = info;
    return factory.GetSkinModel()->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && ok;
}

// IObject's getters and setters whose signatures the wrappers cannot take as they are.
class CWindowFaces
{
public:
    explicit CWindowFaces(GUI::IWindow& window) : window(window) {}
    bool HasFocus() const { return window.HasFocus(); }
    void SetFocus(bool focus) { window.SetFocus(focus); }
    double GetOpacity() const { return window.GetOpacity(); }
    void SetOpacity(double opacity) { window.SetOpacity(static_cast<float>(opacity)); }

private:
    GUI::IWindow& window;
};

} // namespace

bool ApplyWindowStyleAttributes(CSkinUIElementsHandler&, GUI::CGenericWindow& window, const Attributes& attributes)
{
    using W = GUI::CGenericWindow;
    using UIAttributeTables::ERead;
    // The frame's parts unless turned off; resizing, no border and floating only when asked for.
    static constexpr UIAttributeTables::SFlagAttribute kStyles[] = {
        {{"enable_close", ERead::kOnUnlessFalse}, W::kClosable},
        {{"enable_minimize", ERead::kOnUnlessFalse}, W::kMinimizeBox},
        {{"enable_maximize", ERead::kOnUnlessFalse}, W::kMaximizeBox},
        {{"enable_titlebar", ERead::kOnUnlessFalse}, W::kOverlapped},
        {{"enable_sys_menu", ERead::kOnUnlessFalse}, W::kSystemMenu},
        {{"enable_resize", ERead::kOnWhenTrue}, W::kResizable},
        {{"borderless", ERead::kOnWhenTrue}, W::kNoBorder},
        {{"floating", ERead::kOnWhenTrue}, W::kToolWindow},
    };
    window.SetCreationFlags(UIAttributeTables::ReadFlags(kStyles, attributes));
    return true;
}

bool ApplyWindowAttributes(CSkinUIElementsHandler& handler, GUI::IWindow& window, const Attributes& attributes)
{
    auto* controller = new CWindowController(&window);
    auto* faces = new CWindowFaces(window);
    // The skin UI releases them before it destroys its windows; without one the model keeps them.
    if (ISkinUI* ui = handler.GetSkinUI())
    {
        ui->AddReleasable(new CoreUtilities::TDestroyAdapter<CWindowController>(controller));
        ui->AddReleasable(new CoreUtilities::TDestroyAdapter<CWindowFaces>(faces));
    }
    else if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
    {
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CWindowController>(controller));
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CWindowFaces>(faces));
    }

    using UIAttributeTables::ERead;
    using UIAttributeTables::ReadAttribute;
    using UIAttributeTables::SAttributeRule;
    static constexpr SAttributeRule kModal{"modal", ERead::kOnWhenTrue};
    static constexpr SAttributeRule kTitle{"title", ERead::kText};
    // A position given in the element (a real); none keeps the window's.
    static constexpr SAttributeRule kHPosition{"h_position", ERead::kDouble, CWindowController::Unset};
    static constexpr SAttributeRule kVPosition{"v_position", ERead::kDouble, CWindowController::Unset};
    static constexpr SAttributeRule kResetPositionOnClose{"reset_position_on_close", ERead::kOnWhenTrue};
    // Visibility and modality change only where the skin sets them; a modal window starts hidden.
    if (const auto visible = ReadAttribute(attributes, UIAttributeTables::Rules::kVisible); visible.present)
        controller->SetVisible(visible.flag);
    if (const auto modal = ReadAttribute(attributes, kModal); modal.present)
    {
        if (modal.flag)
            controller->SetVisible(false);
        controller->SetModal(modal.flag);
    }
    bool result = handler.GetModelFactory().ProcessEnabledAttribute(window, attributes, nullptr);
    if (float value = 1; UIAttributeTables::ReadOpacity(attributes, UIAttributeTables::Rules::kOpacity, value))
        window.SetOpacity(std::clamp(value, 0.0f, 1.0f));
    window.SetTitle(UIAttributeTables::ReadText(attributes, kTitle));

    ISkinWidgetOpenList* list = handler.GetCurrentOpenList();
    if (list != nullptr)
        list->AddCommand(controller->CreateOpenCommand());

    const double h = ReadAttribute(attributes, kHPosition).real;
    if (h != controller->GetHPosition())
        controller->SetHPosition(h);
    const double v = ReadAttribute(attributes, kVPosition).real;
    if (v != controller->GetVPosition())
        controller->SetVPosition(v);
    controller->SetResetPositionOnClose(UIAttributeTables::ReadFlag(attributes, kResetPositionOnClose));
    if (!handler.IsPartialBuild())
        handler.PushOpenList(controller);

    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
        !exposure || exposure.SkinModel() == nullptr)
        return result;
    if (!ExposeWindowParam(handler, attributes, "focus", 0, 1, 0, false, *faces, &CWindowFaces::HasFocus,
                           &CWindowFaces::SetFocus, &window.GetFocusEvent()))
        return false;
    result = ExposeWindowParam(handler, attributes, "opacity", 2, 1, window.GetOpacity(), false, *faces,
                               &CWindowFaces::GetOpacity, &CWindowFaces::SetOpacity,
                               &window.GetOpacityChangedEvent()) &&
             result;
    result = result && ExposeWindowParam(handler, attributes, "visible", 0, 1, window.IsShown() ? 1 : 0, false,
                                         *controller, &CWindowController::IsVisible, &CWindowController::SetVisible,
                                         &controller->GetVisibilityEvent());
    result = result && ExposeWindowParam(handler, attributes, "modal", 0, 1, controller->IsModal() ? 1 : 0, false,
                                         *controller, &CWindowController::IsModal, &CWindowController::SetModal,
                                         nullptr);
    if (result)
    {
        const std::string name = WantedWindowName(handler, attributes, "title");
        if (!name.empty())
        {
            CSkinModelFactory& factory = handler.GetModelFactory();
            DataModel::Objects::CStringInfo info(name.c_str(), nullptr, window.GetTitle());
            result = factory.ReadDerivedInfoAttributes(info, attributes, "title") && result;
            using Wrapper = DataModel::TCaptureValueWrapper<
                CWindowController, DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo, const char*,
                const char*, DataModel::DefaultGetValueConverter<const char*, const char*, const char*>>;
            auto* wrapper = new Wrapper(controller, &CWindowController::GetTitle, &CWindowController::SetTitle);
            wrapper->GetInfo() = info;
            result = factory.GetSkinModel()->AddString(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
        }
    }
    if (result)
    {
        constexpr double maxInt = 2147483647.0;
        result = ExposeWindowParam(handler, attributes, "h_position", 1, maxInt, controller->GetHPosition(), true,
                                   *controller, &CWindowController::GetHPosition, &CWindowController::SetHPosition,
                                   &controller->GetHPositionEvent()) &&
                 result;
        result = ExposeWindowParam(handler, attributes, "v_position", 1, maxInt, controller->GetVPosition(), true,
                                   *controller, &CWindowController::GetVPosition, &CWindowController::SetVPosition,
                                   &controller->GetVPositionEvent()) &&
                 result;
    }
    return result;
}

} // namespace SkinUI
} // namespace Velmo::AppEngine
