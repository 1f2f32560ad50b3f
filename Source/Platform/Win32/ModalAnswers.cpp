#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalMessages.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/DialogKeys.h"
#include "Platform/Win32/ModalForms.h"
#include "Platform/Win32/WindowPresenter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmo::Win32
{
namespace
{
std::mutex answererLock;
std::shared_ptr<Testing::ModalAnswerer> answerer;
std::atomic<ModalLogSink> logSink{nullptr};
// How long a run waits for a message after a test's answerer answered Wait (milliseconds).
std::atomic<DWORD> testWaitLimit{120000};

const char* KindName(ModalKind kind)
{
    switch (kind)
    {
    case ModalKind::MessageBox:
        return "message box";
    case ModalKind::Menu:
        return "menu";
    case ModalKind::FileOpenDialog:
        return "file open dialog";
    case ModalKind::FileSaveDialog:
        return "file save dialog";
    case ModalKind::FolderDialog:
        return "folder dialog";
    case ModalKind::ColorDialog:
        return "colour dialog";
    case ModalKind::Window:
        return "modal window";
    }
    return "modal element";
}
} // namespace

ModalAnswer AskModalAnswer(const ModalRequest& request)
{
    std::shared_ptr<Testing::ModalAnswerer> current;
    {
        std::lock_guard<std::mutex> lock(answererLock);
        current = answerer;
    }
    // Called outside the lock: the answerer may open another modal element.
    if (current && *current)
        return (*current)(request);

    ModalAnswer answer;
    // A person in front of the display answers the element on screen.
    if (GetWindowPresenter())
    {
        answer.action = ModalAnswer::Action::Wait;
        return answer;
    }
    answer.action = ModalAnswer::Action::Cancel;
    answer.unattended = true;
    const std::string line = std::string("Unattended ") + KindName(request.kind) + " cancelled: " + request.text;
    LogModalLine(line.c_str());
    return answer;
}

bool CancelIfUnattended(const ModalRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(answererLock);
        if (answerer && *answerer)
            return false;
    }
    if (GetWindowPresenter())
        return false;
    const std::string line = std::string("Unattended ") + KindName(request.kind) + " cancelled: " + request.text;
    LogModalLine(line.c_str());
    return true;
}

void LogModalLine(const char* line)
{
    if (ModalLogSink sink = logSink.load())
        sink(line);
    else
        std::fprintf(stderr, "Velmo: %s\n", line);
}

ModalLogSink SetModalLogSink(ModalLogSink sink)
{
    return logSink.exchange(sink);
}

void PostFormKey(HWND target, int virtualKey)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(virtualKey), 0)) << 16;
    PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1 | scan);
}

void PostFormText(HWND target, const std::string& text)
{
    for (const char16_t unit : Detail::WidenForm(text))
        PostMessageW(target, WM_CHAR, static_cast<WPARAM>(unit), 1);
}

void PostFormEscape(HWND window)
{
    const HWND focus = GetFocus();
    PostFormKey(focus != nullptr && IsChild(window, focus) ? focus : window, VK_ESCAPE);
}

namespace
{
bool HasTestAnswerer()
{
    std::lock_guard<std::mutex> lock(answererLock);
    return answerer && *answerer;
}
} // namespace

bool AnswerOnForm(const std::function<ModalAnswer()>& ask, FormAnswers& answers, const FormPlayer& play)
{
    for (;;)
    {
        FormPlay played = FormPlay::Refused;
        if (answers.played)
        {
            answers.played = false;
            // The answer's last keys ran out while the form still runs: it refused them.
            if (!answers.continued)
            {
                answers.refused = true;
                return false;
            }
            played = play(answers.answer, ++answers.round);
        }
        else
        {
            answers.answer = ask();
            if (answers.answer.action == ModalAnswer::Action::Wait)
            {
                // A test's Wait goes on with the keys its step posted (or what another thread
                // soon sends); a step that posted nothing would leave the run waiting for ever.
                if (HasTestAnswerer())
                    BoundModalWait(testWaitLimit.load(), [] {
                        LogModalLine("A modal element was answered Wait and nothing came: dismissed");
                    });
                return true;
            }
            if (answers.answer.unattended)
                return false;
            answers.round = 0;
            played = play(answers.answer, 0);
        }
        switch (played)
        {
        case FormPlay::Refused: answers.refused = true; return false;
        case FormPlay::Done: continue;
        case FormPlay::Posted:
        case FormPlay::Continued:
            answers.played = true;
            answers.continued = played == FormPlay::Continued;
            return true;
        }
    }
}

bool AnswerOnForm(const ModalRequest& request, FormAnswers& answers, const FormPlayer& play)
{
    return AnswerOnForm([&request] { return AskModalAnswer(request); }, answers, play);
}

namespace
{
bool IsClass(HWND hwnd, const char16_t* name)
{
    WCHAR className[16] = {};
    return GetClassNameW(hwnd, className, 16) > 0 && std::u16string(className) == name;
}

bool IsPushButton(HWND control)
{
    return (SendMessageW(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The window's controls that take the keyboard, in creation order: visible and enabled tab
// stops, edits and buttons, also inside the plain child windows that hold controls.
void AddKeyboardControls(HWND window, std::vector<HWND>& controls, int depth)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    std::reverse(children.begin(), children.end()); // children are kept top (last made) first
    for (HWND child : children)
    {
        const auto style = DWORD(GetWindowLongPtrW(child, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            continue;
        if ((style & WS_TABSTOP) || IsClass(child, kEditClassName) || IsClass(child, kButtonClassName))
            controls.push_back(child);
        else if (depth < 8)
            AddKeyboardControls(child, controls, depth + 1);
    }
}

std::vector<HWND> KeyboardControls(HWND window)
{
    std::vector<HWND> controls;
    AddKeyboardControls(window, controls, 0);
    return controls;
}

// The control after `from` in `controls` (before it when `backwards`), wrapping around; the
// first (last) when `from` is none of them. Null when there are none.
HWND StepFrom(const std::vector<HWND>& controls, HWND from, bool backwards)
{
    if (controls.empty())
        return nullptr;
    const size_t count = controls.size();
    const auto at = std::find(controls.begin(), controls.end(), from);
    if (at == controls.end())
        return backwards ? controls.back() : controls.front();
    const auto index = size_t(at - controls.begin());
    return controls[(index + (backwards ? count - 1 : 1)) % count];
}

// Gives a control the keyboard; a field that takes a selection gets all of its text selected,
// so that typing replaces it.
void FocusControl(HWND control)
{
    SetFocus(control);
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, static_cast<LPARAM>(-1));
}

// Tab and Shift+Tab from the window the key went to. True when the key was one.
bool UseTabKey(HWND window, const MSG& msg, DialogKey key)
{
    if (key != DialogKey::Next && key != DialogKey::Previous)
        return false;
    const HWND next = StepFrom(KeyboardControls(window), msg.hwnd, key == DialogKey::Previous);
    if (next == nullptr)
        return false;
    FocusControl(next);
    return true;
}

// Return in a push button: the button takes the key itself and presses itself.
bool UseReturnInButton(const MSG& msg, DialogKey key, LRESULT wants)
{
    if (key != DialogKey::Accept || msg.message != WM_KEYDOWN || !(wants & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return false;
    DispatchMessageW(&msg);
    return true;
}

// The dialog keyboard of a modal window's controls: Tab and Shift+Tab move between them,
// Return on a push button presses it, and Return or Escape in any other control that does not
// take them itself go to the window. True when the key was used so.
bool UseDialogKey(HWND window, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || msg.hwnd == window || !IsChild(window, msg.hwnd))
        return false;
    const LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, 0);
    const DialogKey key = ReadDialogKey(msg, code);
    if (key == DialogKey::None)
        return false;
    if (UseTabKey(window, msg, key) || UseReturnInButton(msg, key, code))
        return true;
    if (key == DialogKey::Next || key == DialogKey::Previous)
        return false;
    SendMessageW(window, WM_KEYDOWN, msg.wParam, msg.lParam);
    return true;
}

std::vector<HWND> PushButtons(HWND box)
{
    std::vector<HWND> buttons = KeyboardControls(box);
    buttons.erase(std::remove_if(buttons.begin(), buttons.end(), [](HWND control) { return !IsPushButton(control); }),
                  buttons.end());
    return buttons;
}
} // namespace

bool UseBoxKey(HWND box, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || (msg.hwnd != box && !IsChild(box, msg.hwnd)))
        return false;
    const int key = int(msg.wParam);
    if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN)
    {
        if (const HWND next = StepFrom(PushButtons(box), msg.hwnd, key == VK_LEFT || key == VK_UP))
            SetFocus(next);
        return true;
    }
    const LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, 0);
    const DialogKey dialogKey = ReadDialogKey(msg, code);
    return UseTabKey(box, msg, dialogKey) || UseReturnInButton(msg, dialogKey, code);
}

FormPlay PlayOnBox(HWND box, const ModalAnswer& answer)
{
    if (answer.action != ModalAnswer::Action::Choose)
    {
        PostFormEscape(box);
        return FormPlay::Posted;
    }
    const std::vector<HWND> controls = KeyboardControls(box);
    // The control's id, what GetDlgCtrlID reads: the dialog calls' header would close an include circle.
    const auto target = std::find_if(controls.begin(), controls.end(), [&answer](HWND control)
                                     { return GetWindowLongPtrW(control, GWLP_ID) == answer.choice; });
    if (target == controls.end() || !PostTabsTo(box, *target))
        return FormPlay::Refused;
    const HWND at = *target;
    if (IsPushButton(at))
        PostFormKey(at, VK_RETURN);
    else
    {
        PostFormKey(at, VK_SPACE);
        PostMessageW(at, WM_KEYUP, WPARAM(VK_SPACE), LPARAM(0xC0000001));
    }
    return FormPlay::Posted;
}

bool PostTabsTo(HWND window, HWND control)
{
    const std::vector<HWND> controls = KeyboardControls(window);
    if (std::find(controls.begin(), controls.end(), control) == controls.end())
        return false;
    const HWND focus = GetFocus();
    HWND at = focus != nullptr && IsChild(window, focus) ? focus : window;
    while (at != control)
    {
        PostFormKey(at, VK_TAB);
        at = StepFrom(controls, at, false);
    }
    return true;
}

namespace
{
// A modal window that refused an answer is dismissed; the line tells which answer it was.
void LogRefusedWindowAnswer(const std::string& title, const ModalAnswer& answer)
{
    const std::string refused = answer.action == ModalAnswer::Action::Choose ? "choice " + std::to_string(answer.choice)
                                                                               : std::string("Cancel");
    LogModalLine(("Modal window \"" + title + "\" refused " + refused + ": dismissed").c_str());
}
} // namespace

ModalWindowEnd RunModalWindow(HWND window, const std::string& title, const std::function<bool()>& running,
                              bool disableOwner, bool* unattended, const FormPlayer& play)
{
    // Out of messages, whoever plays the user (a test, or the unattended policy of a host
    // without one) answers; the window's controls carry the answer out with a person's keys,
    // and a window still running once they are handled refused it and is dismissed.
    ModalRequest request;
    request.kind = ModalKind::Window;
    request.window = window;
    request.text = title;
    FormAnswers answers;
    // Without a player of its own the window is played as a box. Identifier 0 is that of every
    // control made without one (the toolkit's): it names none to press.
    const FormPlayer player = play ? play : [window](const ModalAnswer& answer, int) {
        if (answer.action == ModalAnswer::Action::Choose && answer.choice == 0)
            return FormPlay::Refused;
        return PlayOnBox(window, answer);
    };
    const auto idle = [&] {
        const bool goOn = AnswerOnForm(request, answers, player);
        if (unattended != nullptr)
            *unattended = answers.answer.unattended;
        return goOn;
    };
    ModalRun run;
    run.element = window;
    // Once the owner is held, a hidden window shows, and the keyboard starts in it (its first
    // field, else its first control) unless it is there already.
    run.show = [&] {
        if (IsWindow(window) && !IsWindowVisible(window))
        {
            ShowWindow(window, SW_SHOW);
            SetActiveWindow(window);
        }
        if (const HWND focus = GetFocus(); IsWindow(window) && focus != window && !IsChild(window, focus))
        {
            const std::vector<HWND> controls = KeyboardControls(window);
            const auto field = std::find_if(controls.begin(), controls.end(),
                                            [](HWND control) { return IsClass(control, kEditClassName); });
            if (field != controls.end())
                FocusControl(*field);
            else
                SetFocus(controls.empty() ? window : controls.front());
        }
    };
    run.ownerRule = disableOwner ? ModalOwnerRule::Disable : ModalOwnerRule::Beside;
    run.running = running;
    run.idle = idle;
    run.take = [window](const MSG& msg) { return UseDialogKey(window, msg); };
    switch (RunModal(run))
    {
    case ModalMessage::Quit: return ModalWindowEnd::Quit;
    case ModalMessage::Dismissed:
        if (answers.refused)
            LogRefusedWindowAnswer(title, answers.answer);
        return ModalWindowEnd::Dismissed;
    default: return ModalWindowEnd::Finished;
    }
}

namespace Testing
{
void SetModalAnswerer(ModalAnswerer newAnswerer)
{
    auto next = newAnswerer ? std::make_shared<ModalAnswerer>(std::move(newAnswerer)) : nullptr;
    std::lock_guard<std::mutex> lock(answererLock);
    answerer = std::move(next);
}

DWORD SetModalWaitLimit(DWORD milliseconds)
{
    return testWaitLimit.exchange(milliseconds);
}
} // namespace Testing
} // namespace Velmo::Win32
