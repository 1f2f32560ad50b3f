#pragma once

// A single-line edit box over the window layer's Edit control, with a caret and a selection:
// the arrows, Home and End move the caret (with Shift they extend the selection), a click
// places it, typing replaces the selection, Backspace and Delete remove it or the character
// beside the caret, Ctrl+A selects everything and Ctrl+C, Ctrl+X and Ctrl+V copy, cut and
// paste through the clipboard's text format. While the box has the focus the selection and
// the caret are drawn over the control's own painting. Positions count UTF-16 units; a
// surrogate pair moves and goes as one character. Every edit tells the parent EN_CHANGE.
// GUI thread only.

#include <string>

#include "Velmo/GUI/Widget.h"

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI::Widgets
{

class CTextEditBoxBase : public CWidget
{
public:
    CTextEditBoxBase();

    // The clipboard that copy, cut and paste use (not owned; null: the process's clipboard).
    void SetClipboard(System::IClipboard* clipboard);

    int GetCaret() const { return caret; }
    int GetSelectionStart() const { return caret < anchor ? caret : anchor; }
    int GetSelectionEnd() const { return caret < anchor ? anchor : caret; }
    std::u16string GetText() const;

    void Copy();
    void Cut();
    void Paste();

    void HandleNativeEvent(INativeEvent& event) override;

private:
    // Replaces the selection with `text`; the caret follows the insertion.
    void ReplaceSelection(const std::u16string& text);
    int Previous(const std::u16string& text, int position) const;
    int Next(const std::u16string& text, int position) const;
    // The text position nearest to the client x coordinate.
    int HitTest(int x) const;
    // Returns true when the key was an editing key.
    bool OnKeyDown(unsigned key);
    void OnChar(char16_t unit);
    void DrawSelection() const;

    System::IClipboard* clipboard = nullptr;
    int anchor = 0;
    int caret = 0;
    bool editing = false;
};

} // namespace Velmo::GUI::Widgets
