#pragma once

// A single-line edit box over the window layer's Edit control, which edits at its caret with a
// selection, scrolls and draws both (the arrows, Home and End, Shift to select, a click or a
// drag, Backspace and Delete, Ctrl+A). The box adds the clipboard of its choice: Ctrl+C, Ctrl+X
// and Ctrl+V copy, cut and paste through that clipboard's text format. Positions count UTF-16
// units; a surrogate pair moves and goes as one character. Every edit tells the parent
// EN_CHANGE. GUI thread only.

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

    int GetCaret() const;
    int GetSelectionStart() const;
    int GetSelectionEnd() const;
    // Both ends are clamped to the text; the caret is at `caretPosition`.
    void SetSelection(int anchorPosition, int caretPosition);
    std::u16string GetText() const;

    void Copy();
    void Cut();
    void Paste();

    void HandleNativeEvent(INativeEvent& event) override;

private:
    // Replaces the selection with `text`; the caret follows the insertion.
    void ReplaceSelection(const std::u16string& text);

    System::IClipboard* clipboard = nullptr;
};

} // namespace Velmo::GUI::Widgets
