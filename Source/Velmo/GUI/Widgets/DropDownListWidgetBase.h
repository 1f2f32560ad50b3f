#pragma once

#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Widgets/DropDownListEventsHandler.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmo::Graphics
{
class IFont;
}

namespace Velmo::GUI::Widgets
{

// A native drop-down list (the system "ComboBox" class with CBS_DROPDOWNLIST) as a
// child widget: items, selection and font. The widget keeps the items, the
// selection and the font itself as well, so that what is set before the window
// exists goes into the window it creates. The combo box notifications that the
// parent widget reflects to the control reach the handler of GetEventsHandler
// first, then the widget's usual handling. GUI thread only; not copyable.
class CDropDownListWidgetBase : public CWidget
{
public:
    CDropDownListWidgetBase();
    // The window goes first, so no notification reaches a half-destroyed widget.
    ~CDropDownListWidgetBase() override;

    // Appends an item (UTF-8); its index, or -1 for a null text.
    int AddItem(const char* text);
    void RemoveAllItems();
    int GetItemCount() const;
    // The selected item's index; -1 for none.
    int GetSelection() const;
    // Selects an item without notifying anyone; -1 or an index that names no item clears the selection.
    void Select(int index);
    // The font given last; null while the control shows its default font.
    const Graphics::IFont* GetFont() const { return font.get(); }
    // Keeps a copy of the font (the previous copy is deleted) and shows the items in it.
    void SetFont(const Graphics::IFont& newFont);

    // The handler of the user's choices; null when nobody listens.
    virtual IDropDownListEventsHandler* GetEventsHandler() = 0;

    // IChildCreate: the combo box window under the parent's window.
    bool CreateAsChild(IWidget& parent) override;

    // Hands reflected combo box notifications to the handler, then handles the message as usual.
    void HandleNativeEvent(INativeEvent& event) override;

private:
    // Sends the kept items, selection and font to a new window.
    void FillWindow();

    std::vector<std::u16string> items;
    int selection = -1;
    std::unique_ptr<Graphics::IFont> font;
};

} // namespace Velmo::GUI::Widgets
