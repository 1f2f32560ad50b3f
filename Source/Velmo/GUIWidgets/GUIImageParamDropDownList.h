#pragma once

// The skins' image drop-down list: an image button bound to a param with discrete positions.
// A click (or Return) opens a pop-up menu with one entry per position, labelled as the param
// displays that value, the current one checked; choosing an entry sets the param. The wheel
// and the arrow keys step through the positions without the menu; a right click or D resets.
// Every change is one capture. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/DropDownBehavior.h"
#include "Velmo/GUIWidgets/GUIImageActionButton.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/GUIWidgets/WheelCapture.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ActionInfo.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/Menu.h"

namespace Velmo::System
{
class ITimerProvider;
}

namespace Velmo::DataModel::GUIWidgets
{

// Builds and shows the menu of positions.
class CDropDownListButtonAction : public virtual Objects::IConstActionWrapper
{
public:
    explicit CDropDownListButtonAction(Controls::IWritableParamObject* param);
    ~CDropDownListButtonAction() override;
    CDropDownListButtonAction(const CDropDownListButtonAction&) = delete;
    CDropDownListButtonAction& operator=(const CDropDownListButtonAction&) = delete;

    // Where the menu is shown; the list sets itself once built.
    void SetWidget(GUI::ILightWidget* newWidget) { widget = newWidget; }

    void Execute() override;
    // Appends one entry per position, labelled as the param displays its value, and checks
    // the current one; the number of entries.
    int FillMenu(GUI::IMenu& menu);
    bool IsRunning() const override { return runningCount != 0; }
    Core::IEventProvider& GetRunningChangedEvent() override { return runningChangedEvent; }
    const Objects::IConstActionInfo& GetInfo() const override { return info; }
    bool IsEnabled() const override { return enable.IsEnabled(); }
    Core::IEventProvider& GetEnableChangedEvent() override { return enable.GetEnableChangedEvent(); }
    void Enable(bool enabled) override { enable.Enable(enabled); }
    void Disconnect() override { paramControl.SetParam(nullptr); }

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CDropDownBehavior& GetBehavior() { return behavior; }
    // Labels the entries; its formatter takes the element's text attributes.
    Controls::CParamTextViewer& GetTextViewer() { return textViewer; }
    // Formats the entries with another param's descriptor when it follows one.
    Controls::CParamViewerConfig& GetDisplayConfig() { return displayConfig; }

private:
    Objects::CActionInfo info;
    Objects::CCaptureParam privateParam;
    int runningCount = 0;
    Core::CEventProvider runningChangedEvent;
    GUI::ILightWidget* widget = nullptr;
    Controls::CParamControl paramControl;
    CDropDownBehavior behavior{paramControl};
    Controls::CParamTextViewer textViewer{&privateParam};
    Controls::CParamViewerConfig displayConfig;
    Core::CEnable enable;
};

// Wheel, arrow keys, +/- and reset in front of the button's own user control, which sees
// every event after it.
class CSkinParamDropDownUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget, public Core::CEnable
{
public:
    CSkinParamDropDownUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                  CDropDownBehavior& behavior, System::ITimerProvider* timerProvider);
    ~CSkinParamDropDownUserControl() override;

    // Begins the capture and moves by whole positions; a param with fewer than two positions
    // does not move (the capture still ends with the key's release).
    void StepPositions(int steps) { behavior.StepPositions(steps); }
    // Ends a pending wheel capture.
    void EndPendingWheel() { wheel.EndPending(); }

    void OnRButtonClick(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKillFocus(const GUI::IEvent& event) override;

    int wheelEndCaptureDelayMs = 200;
    bool reverseWheel = false;

private:
    bool IsOwnKey(const GUI::IKeyEvent& event) const;

    CDropDownBehavior& behavior;
    Controls::CParamControl* control;
    CWheelCapture wheel;
};

namespace Detail
{
// Constructs the action before the button that borrows it.
struct CDropDownActionHolder
{
    explicit CDropDownActionHolder(Controls::IWritableParamObject* param) : action(param) {}
    CDropDownListButtonAction action;
};
} // namespace Detail

// A drop-down list over an action button `TButton`, which keeps its drawing: the menu action
// is its left action and the wheel and keys come in front of its gesture.
template <class TButton>
class TParamDropDownList : private Detail::CDropDownActionHolder, public TButton, public IParamControlWidget
{
public:
    TParamDropDownList(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider)
        : Detail::CDropDownActionHolder(param),
          TButton(&action, nullptr),
          dropDownControl(&this->GetUserControl(), &this->GetUserControl(), action.GetBehavior(), timerProvider)
    {
        action.SetWidget(this);
    }
    ~TParamDropDownList() override { dropDownControl.EndPendingWheel(); }

    CDropDownListButtonAction& GetAction() { return action; }
    Controls::CParamControl& GetParamControl() { return action.GetParamControl(); }
    IParamControlWidget::EKind GetParamWidgetKind() const override { return IParamControlWidget::EKind::kList; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CDropDownBehavior& GetBehavior() { return action.GetBehavior(); }
    CSkinParamDropDownUserControl& GetDropDownControl() { return dropDownControl; }

    GUI::IMouseTarget* GetMouseTarget() override { return &dropDownControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &dropDownControl; }

private:
    CSkinParamDropDownUserControl dropDownControl;
};

class CGUIImageParamDropDownList : public TParamDropDownList<CGUIImageActionButton>
{
public:
    using TParamDropDownList::TParamDropDownList;
};

} // namespace Velmo::DataModel::GUIWidgets
