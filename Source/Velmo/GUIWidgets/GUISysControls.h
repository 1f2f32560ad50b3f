#pragma once

// Native system controls bound to model objects: a push button that runs an action, a check
// box and a drop-down list that set a param. Each shows the object's name or value texts, is
// enabled while its object is, and frames every user change in one capture. The param controls
// (the check box, the list and the param edit box) show the plug-in's editor their param as
// every skin param widget does. GUI thread only; not copyable.

#include <memory>

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/GUIWidgets/DropDownBehavior.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/Objects/ParamDataToText.h"
#include "Velmo/GUIWidgets/ParamTextControl.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Widgets/DropDownListWidgetBase.h"
#include "Velmo/GUI/Widgets/TextEditBoxBase.h"

namespace Velmo::Graphics
{
class IFont;
}

namespace Velmo::DataModel::GUIWidgets
{

// Keeps a copy of a font and hands its handle to a native control.
class CNativeControlFont
{
public:
    const Graphics::IFont* Get() const { return font.get(); }
    void Set(const Graphics::IFont& newFont, Win32::HWND handle);
    void SendTo(Win32::HWND handle) const;

private:
    std::unique_ptr<Graphics::IFont> font;
};

// A push button showing its action's name; a click runs the action.
class CGUISysActionButton : public GUI::CWidget,
                            public virtual GUI::IButton,
                            public virtual Core::TIConnect<Objects::IConstAction>,
                            public virtual Core::IDisconnect
{
public:
    CGUISysActionButton();
    ~CGUISysActionButton() override;

    const Graphics::IFont& GetFont() const;
    void SetFont(const Graphics::IFont& font);
    bool IsDefault() const { return isDefault; }

    // Binds the action (an action that cannot run leaves the button unbound).
    void Connect(Objects::IConstAction& action) override;
    void Disconnect() override;

    // IButton
    void SetDefault(bool isDefault) override;
    void Click() override;

    bool CreateAsChild(GUI::IWidget& parent) override;
    void HandleNativeEvent(GUI::INativeEvent& event) override;

private:
    void UpdateEnabled();

    Controls::CActionControl actionControl;
    CNativeControlFont font;
    bool isDefault = false;
    Core::TCommand<CGUISysActionButton> enableCommand{this, &CGUISysActionButton::UpdateEnabled};
};

// A check box showing its param's name, checked while the param's position is at least 0.5;
// checking it sets position 1, clearing it position 0: a button of two positions.
class CGUISysParamCheckBox : public GUI::CWidget, public IParamControlWidget
{
public:
    CGUISysParamCheckBox();
    ~CGUISysParamCheckBox() override;

    Controls::CParamControl& GetParamControl() { return paramControl; }
    // Drawn as a button that stays pushed while checked.
    void SetButtonStyle(bool pushLike) { buttonStyle = pushLike; }
    bool IsChecked() const { return paramControl.GetPosition() >= 0.5; }
    EKind GetParamWidgetKind() const override { return EKind::kButton; }
    Controls::CParamControl& GetParamControlAt(int) override { return paramControl; }

    bool CreateAsChild(GUI::IWidget& parent) override;
    void HandleNativeEvent(GUI::INativeEvent& event) override;

private:
    void Update();

    Controls::CParamControl paramControl;
    bool buttonStyle = false;
    Core::TCommand<CGUISysParamCheckBox> updateCommand{this, &CGUISysParamCheckBox::Update};
};

// A drop-down list of the texts of its param's positions; choosing an item sets that position.
class CGUISysParamDropDownList : public GUI::Widgets::CDropDownListWidgetBase,
                                 public IParamControlWidget,
                                 private ::IDropDownListEventsHandler
{
public:
    CGUISysParamDropDownList();
    ~CGUISysParamDropDownList() override;

    Controls::CParamControl& GetParamControl() { return paramControl; }
    CDropDownBehavior& GetBehavior() { return behavior; }
    const Graphics::IFont& GetFont() const;
    // Refills the items from the param (its positions and their texts) and selects its value.
    void Refill();
    // The texts of the items: by default each position's own value text ("{as_string}"); a
    // change refills the list.
    Objects::CParamDataToText& GetTextFormatter() { return formatter; }
    EKind GetParamWidgetKind() const override { return EKind::kList; }
    Controls::CParamControl& GetParamControlAt(int) override { return paramControl; }

    ::IDropDownListEventsHandler* GetEventsHandler() override { return this; }
    bool CreateAsChild(GUI::IWidget& parent) override;

private:
    void OnSelectionEndOk() override {}
    void OnSelectionChanged(int index) override;
    void OnSelectionEndCancel() override {}
    void UpdateSelection();

    Controls::CParamControl paramControl;
    CDropDownBehavior behavior{paramControl};
    Objects::CParamDataToText formatter{"%.1f", false, "{as_string}"};
    int itemCount = 0;
    Core::TCommand<CGUISysParamDropDownList> positionCommand{this, &CGUISysParamDropDownList::UpdateSelection};
    Core::TCommand<CGUISysParamDropDownList> configCommand{this, &CGUISysParamDropDownList::Refill};
};

// A native single-line edit box with its text, background and edit background colours, edges,
// font and change-on-type setting: what was typed is committed when Enter is pressed or the
// box loses the focus, or at every change when changing on typing. Its kinds say what it
// shows and where a committed text goes.
class CGUISysTextEditBox : public GUI::Widgets::CTextEditBoxBase
{
public:
    CGUISysTextEditBox();
    ~CGUISysTextEditBox() override;

    const Core::CColor& GetTextColor() const { return textColor; }
    void SetTextColor(const Core::CColor& color);
    const Core::CColor& GetBackgroundColor() const { return backgroundColor; }
    void SetBackgroundColor(const Core::CColor& color);
    const Core::CColor& GetEditBackgroundColor() const { return editBackgroundColor; }
    void SetEditBackgroundColor(const Core::CColor& color);
    bool AreEdgesShown() const { return showEdges; }
    void SetShowEdges(bool show) { showEdges = show; }
    bool IsChangeOnType() const { return changeOnType; }
    void SetChangeOnType(bool change) { changeOnType = change; }
    const Graphics::IFont& GetFont() const;
    void SetFont(const Graphics::IFont& font);

    bool CreateAsChild(GUI::IWidget& parent) override;
    void HandleNativeEvent(GUI::INativeEvent& event) override;

protected:
    // Shows the bound object's text, unless the change is the box's own commit.
    void Show();
    // The text the bound object shows (null: none).
    virtual const char* GetShownText() const = 0;
    // Hands a typed text (UTF-8) to the bound object; `typing` tells a change on typing.
    virtual void CommitText(const char* text, bool typing) = 0;
    // Runs after a commit that was not a change on typing.
    virtual void AfterCommit() {}
    // Destroys the native window; each kind's destructor calls it once it let go of its
    // object, so that a last commit finds nothing to write to.
    void DestroyControl();

private:
    void Commit(bool typing);
    void DropBrushes();

    Core::CColor textColor{0, 0, 0};
    Core::CColor backgroundColor{255, 255, 255};
    Core::CColor editBackgroundColor{255, 255, 255};
    bool showEdges = true;
    bool changeOnType = false;
    bool focused = false;
    bool committing = false;
    Win32::HBRUSH backgroundBrush = nullptr;
    Win32::HBRUSH editBackgroundBrush = nullptr;
    CNativeControlFont font;
};

// An edit box bound to a writable string, which receives the typed text.
class CGUISysStringEditBox : public CGUISysTextEditBox,
                             public virtual Core::TIConnect<TICaptureObject<const char*, Objects::IConstStringInfo>>,
                             public virtual Core::IDisconnect
{
public:
    using IString = TICaptureObject<const char*, Objects::IConstStringInfo>;

    CGUISysStringEditBox() = default;
    ~CGUISysStringEditBox() override;

    void Connect(IString& string) override;
    void Disconnect() override;
    IString* GetString() const { return string; }

private:
    const char* GetShownText() const override;
    void CommitText(const char* text, bool typing) override;

    IString* string = nullptr;
    Core::TCommand<CGUISysStringEditBox> showCommand{this, &CGUISysStringEditBox::Show};
};

// An edit box that shows a param's text and hands a typed text to the param, which parses it.
// After a commit that is not a change on typing the box shows the param's text again (also
// when the param did not take the text).
class CGUISysParamTextEditBox : public CGUISysTextEditBox, public IParamControlWidget
{
public:
    CGUISysParamTextEditBox();
    ~CGUISysParamTextEditBox() override;

    Controls::CParamTextControl& GetParamTextControl() { return control; }
    // The template and number format of the shown text.
    Objects::CParamDataToText& GetTextFormatter() { return control.GetFormatter(); }
    EKind GetParamWidgetKind() const override { return EKind::kNumber; }
    Controls::CParamControl& GetParamControlAt(int) override { return control.GetParamControl(); }

private:
    const char* GetShownText() const override;
    void CommitText(const char* text, bool typing) override;
    void AfterCommit() override;

    Controls::CParamTextControl control;
    Core::TCommand<CGUISysParamTextEditBox> showCommand{this, &CGUISysParamTextEditBox::Show};
};

} // namespace Velmo::DataModel::GUIWidgets
