// Pop-up menus as windows a person sees and answers.
#include "Platform/Win32/MenuOnScreen.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/ModalForms.h"
#include "Platform/Win32/ModalMessages.h"
#include "Platform/Win32/WindowPresenter.h"

namespace Velmo::Win32::Detail
{
namespace
{
constexpr LPCWSTR kPopupMenuClass = u"Velmo.Win32.PopupMenu";
// Columns: check mark on the left, sub-menu arrow on the right.
constexpr int kCheckColumn = 22;
constexpr int kArrowColumn = 22;
constexpr int kAcceleratorGap = 24;
constexpr int kSeparatorHeight = 7;
constexpr int kFrame = 2;
// Nesting the form follows at most; deeper sub-menus do not open.
constexpr int kMaxLevels = 16;
// Pixels the pointer must travel from where the menu opened before a release there chooses.
constexpr int kDragSlop = 4;
// Arrow strips of a menu taller than the screen, and how often hovering one scrolls.
constexpr int kScrollStrip = 14;
constexpr UINT kScrollTimer = 1;
constexpr UINT kScrollPeriod = 50;
// An open sub-menu stays this long while the pointer crosses other items of its menu on the
// way to it; resting on one of them longer switches to it.
constexpr UINT kHoverTimer = 2;
constexpr UINT kHoverDelay = 300;
constexpr int kMenuKeyEnd = 0x23;
constexpr int kMenuKeyHome = 0x24;

struct MenuEntry
{
    std::u16string label;
    std::u16string accelerator;
    char16_t mnemonic = 0;
    bool separator = false;
    bool greyed = false;
    bool checked = false;
    bool radio = false;
    HMENU subMenu = nullptr;
    RECT rect{};
};

struct MenuLevel
{
    HMENU menu = nullptr;
    HWND window = nullptr;
    // The item of the level above that opened this one.
    int openedFrom = -1;
    std::vector<MenuEntry> entries;
    int hot = -1;
    // A menu taller than the screen shows a part of its items between two arrow strips:
    // `scroll` pixels of them are above the view.
    bool scrolls = false;
    int scroll = 0;
    int contentHeight = 0;
    int height = 0;

    // Where an item is drawn in the window.
    RECT Shown(const MenuEntry& entry) const
    {
        RECT shown = entry.rect;
        OffsetRect(&shown, 0, scrolls ? kScrollStrip - scroll : 0);
        return shown;
    }
    int MaxScroll() const { return scrolls ? std::max(0, contentHeight - kFrame - (height - 2 * kScrollStrip)) : 0; }
    void ScrollBy(int pixels) { scroll = std::clamp(scroll + pixels, 0, MaxScroll()); }
    // Scrolls so that the item is in view.
    void Reveal(int item)
    {
        if (!scrolls || item < 0)
            return;
        const RECT& r = entries[size_t(item)].rect;
        if (r.top < scroll)
            scroll = r.top;
        else if (r.bottom > scroll + height - 2 * kScrollStrip)
            scroll = r.bottom - (height - 2 * kScrollStrip);
        ScrollBy(0);
    }
};

char16_t LowerMenuLetter(char16_t c)
{
    return char16_t(std::towlower(wint_t(c)));
}

// The label without its "&" marks (the marked letter is the mnemonic), the accelerator text
// after a tab apart.
void ParseLabel(const std::u16string& text, MenuEntry& entry)
{
    const size_t tab = text.find(u'\t');
    const std::u16string label = text.substr(0, tab);
    if (tab != std::u16string::npos)
        entry.accelerator = text.substr(tab + 1);
    for (size_t i = 0; i < label.size(); ++i)
    {
        if (label[i] == u'&' && i + 1 < label.size())
        {
            ++i;
            if (label[i] != u'&' && !entry.mnemonic)
                entry.mnemonic = LowerMenuLetter(label[i]);
        }
        entry.label += label[i];
    }
}

std::vector<MenuEntry> ReadEntries(const MenuItemReader& readItems, HMENU menu)
{
    std::vector<MenuEntry> entries;
    for (const MenuItemView& item : readItems(menu))
    {
        MenuEntry entry;
        entry.separator = item.separator;
        entry.greyed = item.greyed;
        entry.checked = item.checked;
        entry.radio = item.radio;
        entry.subMenu = item.subMenu;
        if (!entry.separator)
            ParseLabel(item.text, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

HFONT MenuFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Lays the entries out and gives the window's size.
SIZE LayOutEntries(std::vector<MenuEntry>& entries)
{
    const HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, MenuFont());
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    const int itemHeight = std::max<int>(16, metrics.tmHeight + 8);
    int labelWidth = 40, acceleratorWidth = 0;
    for (const MenuEntry& entry : entries)
    {
        SIZE size{};
        if (!entry.label.empty() && GetTextExtentPoint32W(hdc, entry.label.c_str(), int(entry.label.size()), &size))
            labelWidth = std::max<int>(labelWidth, size.cx);
        if (!entry.accelerator.empty() &&
            GetTextExtentPoint32W(hdc, entry.accelerator.c_str(), int(entry.accelerator.size()), &size))
            acceleratorWidth = std::max<int>(acceleratorWidth, size.cx);
    }
    DeleteDC(hdc);
    const int width = kFrame * 2 + kCheckColumn + labelWidth + (acceleratorWidth ? kAcceleratorGap + acceleratorWidth : 0) +
                      kArrowColumn;
    int y = kFrame;
    for (MenuEntry& entry : entries)
    {
        const int height = entry.separator ? kSeparatorHeight : itemHeight;
        entry.rect = RECT{kFrame, y, width - kFrame, y + height};
        y += height;
    }
    return SIZE{width, std::max(y, itemHeight) + kFrame};
}

void PaintLevel(HWND window, const MenuLevel& level)
{
    PAINTSTRUCT paint;
    const HDC hdc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const HBRUSH frame = CreateSolidBrush(RGB(140, 140, 140));
    const HBRUSH face = CreateSolidBrush(RGB(246, 246, 246));
    const HBRUSH highlight = CreateSolidBrush(RGB(0, 120, 215));
    const HBRUSH greyHighlight = CreateSolidBrush(RGB(222, 222, 222));
    const HBRUSH line = CreateSolidBrush(RGB(205, 205, 205));
    FillRect(hdc, &client, frame);
    RECT inside{1, 1, client.right - 1, client.bottom - 1};
    FillRect(hdc, &inside, face);
    SelectObject(hdc, MenuFont());
    SetBkMode(hdc, TRANSPARENT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    const int saved = SaveDC(hdc);
    if (level.scrolls)
        IntersectClipRect(hdc, 0, kScrollStrip, client.right, client.bottom - kScrollStrip);
    for (size_t i = 0; i < level.entries.size(); ++i)
    {
        const MenuEntry& entry = level.entries[i];
        const RECT r = level.Shown(entry);
        if (r.bottom < 0 || r.top > client.bottom)
            continue;
        if (entry.separator)
        {
            RECT rule{r.left + kCheckColumn - 4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1};
            FillRect(hdc, &rule, line);
            continue;
        }
        const bool hot = int(i) == level.hot;
        if (hot)
            FillRect(hdc, &r, entry.greyed ? greyHighlight : highlight);
        SetTextColor(hdc, entry.greyed ? RGB(150, 150, 150) : hot ? RGB(255, 255, 255) : RGB(0, 0, 0));
        const int textY = r.top + (r.bottom - r.top - metrics.tmHeight) / 2;
        if (entry.checked)
        {
            const std::u16string mark = entry.radio ? u"\u25CF" : u"\u2713";
            TextOutW(hdc, r.left + 6, textY, mark.c_str(), int(mark.size()));
        }
        TextOutW(hdc, r.left + kCheckColumn, textY, entry.label.c_str(), int(entry.label.size()));
        if (!entry.accelerator.empty())
        {
            SIZE size{};
            GetTextExtentPoint32W(hdc, entry.accelerator.c_str(), int(entry.accelerator.size()), &size);
            TextOutW(hdc, r.right - kArrowColumn - size.cx, textY, entry.accelerator.c_str(),
                     int(entry.accelerator.size()));
        }
        if (entry.subMenu)
        {
            const std::u16string arrow = u"\u25B8";
            TextOutW(hdc, r.right - kArrowColumn + 8, textY, arrow.c_str(), int(arrow.size()));
        }
    }
    RestoreDC(hdc, saved);
    if (level.scrolls)
    {
        SetTextColor(hdc, RGB(0, 0, 0));
        const std::u16string up = u"\u25B4", down = u"\u25BE";
        const int x = client.right / 2 - 4;
        const int textY = (kScrollStrip - metrics.tmHeight) / 2;
        if (level.scroll > 0)
            TextOutW(hdc, x, textY, up.c_str(), int(up.size()));
        if (level.scroll < level.MaxScroll())
            TextOutW(hdc, x, client.bottom - kScrollStrip + textY, down.c_str(), int(down.size()));
    }
    for (HBRUSH brush : {frame, face, highlight, greyHighlight, line})
        DeleteObject(brush);
    EndPaint(window, &paint);
}

LRESULT PopupMenuProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        if (const auto* level = reinterpret_cast<const MenuLevel*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        {
            PaintLevel(window, *level);
            return 0;
        }
    }
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_TIMER && wParam == kScrollTimer)
    {
        // Scrolls while the pointer rests on an arrow strip.
        auto* level = reinterpret_cast<MenuLevel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(window, &at);
        RECT client{};
        GetClientRect(window, &client);
        const int step = !level || at.x < 0 || at.x >= client.right ? 0
                         : at.y >= 0 && at.y < kScrollStrip ? -16
                         : at.y >= client.bottom - kScrollStrip && at.y < client.bottom ? 16
                                                                                          : 0;
        if (step == 0)
            KillTimer(window, kScrollTimer);
        else
        {
            level->ScrollBy(step);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    // A menu never takes the activation from the window it belongs to.
    if (message == WM_MOUSEACTIVATE)
        return 3; // MA_NOACTIVATE
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPopupMenuClass()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &PopupMenuProcedure;
        windowClass.lpszClassName = kPopupMenuClass;
        registered = RegisterClassExW(&windowClass) != 0;
    });
    return registered;
}

bool IsKeyboardMessage(UINT message)
{
    return message >= WM_KEYDOWN && message <= WM_SYSCHAR;
}

bool IsMouseMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE ||
           message == WM_MOUSEHOVER;
}

class CMenuRun
{
public:
    CMenuRun(HWND owner, bool rightButton, const MenuSource& source)
        : owner(owner), rightButton(rightButton), source(source)
    {
    }
    CMenuRun(const CMenuRun&) = delete;
    CMenuRun& operator=(const CMenuRun&) = delete;
    ~CMenuRun() { CloseLevelsAfter(-1); }

    bool Open(HMENU menu, int x, int y)
    {
        GetCursorPos(&openedAt);
        return OpenLevel(menu, -1, RECT{x, y, x, y});
    }

    MenuOnScreenEnd Run()
    {
        const HWND first = levels.front()->window;
        SetCapture(first);
        PresentGrabInput(first);
        // The menu leaves the window it belongs to as it is; the one modal run ends it with
        // that window, or at a WM_QUIT.
        ModalRun run;
        run.element = first;
        run.owner = owner;
        run.ownerRule = ModalOwnerRule::Keep;
        run.running = [&] {
            return !done && IsWindow(owner) && GetCapture() == first && (!source.exists || source.exists());
        };
        FormAnswers answers;
        std::vector<MSG> held;
        const FormPlayer play = [this](const ModalAnswer& answer, int round) { return Play(answer, round); };
        run.idle = [&] { return !source.ask || AnswerOnForm(source.ask, answers, play); };
        run.take = [&](const MSG& msg) {
            if (IsKeyboardMessage(msg.message))
                OnKey(msg);
            else if (IsMouseMessage(msg.message))
                OnMouse(msg);
            else if (msg.message == WM_TIMER && msg.wParam == kHoverTimer && IsLevelWindow(msg.hwnd))
                OnHoverTimer(msg.hwnd);
            else if (answers.played && msg.message != WM_PAINT && msg.message != WM_TIMER)
                held.push_back(msg);
            else
                return false;
            return true;
        };
        const bool quit = RunModal(run) == ModalMessage::Quit;
        // An answer lands as if typed at once: what was posted before its keys were handled
        // waits for the menu's end, in its order, ahead of the command the menu gives.
        for (const MSG& msg : held)
            if (msg.hwnd != nullptr)
                PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            else
                PostThreadMessageW(GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
        // A press outside closed the menu: its release is the menu's too.
        run.running = [&] {
            return !quit && closingPress && (GetKeyState(closingPress) & 0x8000) && IsWindow(first) &&
                   GetCapture() == first;
        };
        run.take = [](const MSG& msg) { return IsMouseMessage(msg.message) || IsKeyboardMessage(msg.message); };
        if (run.running())
            RunModal(run);
        PresentReleaseGrab();
        if (GetCapture() == first)
            ReleaseCapture();
        if (tookFocus && GetFocus() == first)
            SetFocus(nullptr);
        CloseLevelsAfter(-1);
        MenuOnScreenEnd end;
        end.answer.action = chosen ? ModalAnswer::Action::Choose : ModalAnswer::Action::Cancel;
        end.refused = !chosen && answers.refused && answers.answer.action == ModalAnswer::Action::Choose;
        end.answer.menuPath = chosen ? path : end.refused ? answers.answer.menuPath : std::vector<int>{};
        return end;
    }

private:
    // Carries out an answer of whoever plays the user with the keys a person presses, posted to
    // the deepest level: Cancel is Escape once for each open level. Choose walks the path a
    // level a round: Home, then Down until the item on the path is lit, Right into its sub-menu,
    // Return on the last. Refused where the keys choose nothing: a separator is never lit and
    // a position past the items never reached; a greyed item opens nothing and takes no
    // Return, and Return on a sub-menu opens it (the menu is then still running).
    FormPlay Play(const ModalAnswer& answer, int round)
    {
        if (answer.action != ModalAnswer::Action::Choose)
        {
            for (size_t index = levels.size(); index-- > 0;)
                PostFormKey(levels[index]->window, VK_ESCAPE);
            return FormPlay::Posted;
        }
        const std::vector<int>& target = answer.menuPath;
        const auto step = size_t(round);
        // The menu may have changed since it opened: the walk starts on its items as they are.
        if (step == 0)
            ReloadFirstLevel();
        // The Right before opened the sub-menu of the item on the path.
        if (step >= target.size() || levels.size() != step + 1 ||
            (step > 0 && levels.back()->openedFrom != target[step - 1]))
            return FormPlay::Refused;
        const MenuLevel& level = *levels.back();
        const int item = target[step];
        if (item < 0 || size_t(item) >= level.entries.size() || level.entries[size_t(item)].separator)
            return FormPlay::Refused;
        PostFormKey(level.window, kMenuKeyHome);
        for (int before = 0; before < item; ++before)
            if (!level.entries[size_t(before)].separator)
                PostFormKey(level.window, VK_DOWN);
        const bool last = step + 1 == target.size();
        PostFormKey(level.window, last ? VK_RETURN : VK_RIGHT);
        return last ? FormPlay::Posted : FormPlay::Continued;
    }

    void ReloadFirstLevel()
    {
        CloseLevelsAfter(0);
        MenuLevel& level = *levels.front();
        level.entries = ReadEntries(source.readItems, level.menu);
        const SIZE size = LayOutEntries(level.entries);
        FitHeight(level, size.cy);
        level.hot = -1;
        level.scroll = 0;
        SetWindowPos(level.window, nullptr, 0, 0, size.cx, level.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(level.window, nullptr, FALSE);
    }

    // A level as tall as its items, or as the screen with arrow strips to scroll them.
    static void FitHeight(MenuLevel& level, int contentHeight)
    {
        const int screenHeight = GetSystemMetrics(1 /* SM_CYSCREEN */);
        level.contentHeight = contentHeight;
        level.scrolls = contentHeight > screenHeight && screenHeight > 4 * kScrollStrip;
        level.height = level.scrolls ? screenHeight : contentHeight;
    }

    // Opens `menu` beside `anchor` (screen coordinates): right of it, else left; below its
    // top, else moved up.
    bool OpenLevel(HMENU menu, int openedFrom, RECT anchor)
    {
        if (int(levels.size()) >= kMaxLevels || !RegisterPopupMenuClass())
            return false;
        auto level = std::make_unique<MenuLevel>();
        level->menu = menu;
        level->openedFrom = openedFrom;
        level->entries = ReadEntries(source.readItems, menu);
        const SIZE size = LayOutEntries(level->entries);
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(1 /* SM_CYSCREEN */);
        FitHeight(*level, size.cy);
        int x = anchor.right, y = anchor.top;
        if (x + size.cx > screenWidth)
            x = anchor.left - size.cx;
        if (y + level->height > screenHeight)
            y = levels.empty() ? anchor.top - level->height : screenHeight - level->height;
        x = std::max(0, std::min<int>(x, screenWidth - size.cx));
        y = std::max(0, y);
        const HWND root = IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
        level->window = CreateWindowExW(WS_EX_TOOLWINDOW, kPopupMenuClass, u"", WS_POPUP, x, y, size.cx, level->height,
                                        root, nullptr, nullptr, nullptr);
        if (!level->window)
            return false;
        SetWindowLongPtrW(level->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
        // The menu owns the keyboard from the moment it shows: taken before the display shows
        // it, keys typed at once (right after the click that opened it) are the menu's. Keys
        // reach the thread only through a focus or active window.
        if (levels.empty())
        {
            tookFocus = !GetFocus() && !GetActiveWindow();
            if (tookFocus)
                SetFocus(level->window);
            PresentGrabKeyboard(level->window);
        }
        SetWindowPos(level->window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        levels.push_back(std::move(level));
        return true;
    }

    void CloseLevelsAfter(int index)
    {
        while (int(levels.size()) > index + 1)
        {
            const HWND window = levels.back()->window;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // The first level holds the capture and the grab; it goes last, after Run let go.
            DestroyWindow(window);
            levels.pop_back();
        }
    }

    void SetHot(int index, int item)
    {
        MenuLevel& level = *levels[size_t(index)];
        if (level.hot == item)
            return;
        level.hot = item;
        level.Reveal(item);
        InvalidateRect(level.window, nullptr, FALSE);
    }

    // Opens the sub-menu of the level's hot item, closing deeper ones; `selectFirst` (from
    // the keyboard) highlights its first item.
    void OpenSubMenu(int index, bool selectFirst)
    {
        MenuLevel& level = *levels[size_t(index)];
        if (level.hot < 0)
            return;
        const MenuEntry& entry = level.entries[size_t(level.hot)];
        if (!entry.subMenu || entry.greyed)
            return;
        if (int(levels.size()) > index + 1 && levels[size_t(index) + 1]->openedFrom == level.hot)
        {
            if (selectFirst && levels.back()->hot < 0)
                Step(index + 1, +1);
            return;
        }
        CloseLevelsAfter(index);
        RECT window{};
        GetWindowRect(level.window, &window);
        const RECT anchor{window.left + 2, window.top + level.Shown(entry).top - kFrame, window.right - 2, 0};
        if (OpenLevel(entry.subMenu, level.hot, anchor) && selectFirst)
            Step(index + 1, +1);
    }

    // Chooses the item, opens its sub-menu, or (separators, greyed items) does nothing.
    void Activate(int index, int item, bool fromKeyboard)
    {
        const MenuEntry& entry = levels[size_t(index)]->entries[size_t(item)];
        if (entry.separator || entry.greyed)
            return;
        SetHot(index, item);
        if (entry.subMenu)
        {
            OpenSubMenu(index, fromKeyboard);
            return;
        }
        path.clear();
        for (size_t i = 1; i < size_t(index) + 1; ++i)
            path.push_back(levels[i]->openedFrom);
        path.push_back(item);
        chosen = true;
        done = true;
    }

    // The pointer rests on an item: its sub-menu opens, deeper menus of other items close.
    void Hover(int index, int item)
    {
        const MenuEntry& entry = levels[size_t(index)]->entries[size_t(item)];
        if (entry.subMenu && !entry.greyed && !entry.separator)
            OpenSubMenu(index, false);
        else
            CloseLevelsAfter(index);
    }

    // Timer ids belong to their window: another window's timer 2 (a hosted plug-in's, say)
    // is not the hover timer and must not be killed.
    bool IsLevelWindow(HWND window) const
    {
        for (const auto& level : levels)
            if (level->window == window)
                return true;
        return false;
    }

    void OnHoverTimer(HWND window)
    {
        KillTimer(window, kHoverTimer);
        if (hoverLevel < 0 || hoverLevel >= int(levels.size()) || levels[size_t(hoverLevel)]->window != window)
            return;
        POINT at{};
        GetCursorPos(&at);
        const auto [index, item] = HitTest(at);
        if (index == hoverLevel && item == hoverItem)
            Hover(index, item);
        hoverLevel = -1;
    }

    // Moves the level's highlight to the next item in `direction`, past separators, wrapping.
    void Step(int index, int direction)
    {
        MenuLevel& level = *levels[size_t(index)];
        const int count = int(level.entries.size());
        int item = level.hot;
        for (int tries = 0; tries < count; ++tries)
        {
            item = item < 0 ? (direction > 0 ? 0 : count - 1) : (item + direction + count) % count;
            if (!level.entries[size_t(item)].separator)
            {
                SetHot(index, item);
                return;
            }
        }
    }

    void OnCharacter(char16_t typed)
    {
        const int index = int(levels.size()) - 1;
        MenuLevel& level = *levels.back();
        const char16_t c = LowerMenuLetter(typed);
        const int count = int(level.entries.size());
        std::vector<int> marked;
        for (int i = 0; i < count; ++i)
            if (!level.entries[size_t(i)].separator && level.entries[size_t(i)].mnemonic == c)
                marked.push_back(i);
        if (marked.size() == 1)
        {
            Activate(index, marked.front(), true);
            return;
        }
        // Several items share the letter, or none marks it: the next item it starts.
        for (int step = 1; step <= count; ++step)
        {
            const int item = (std::max(level.hot, -1) + step + count) % count;
            const MenuEntry& entry = level.entries[size_t(item)];
            const bool matches = marked.empty() ? (!entry.separator && !entry.label.empty() && LowerMenuLetter(entry.label[0]) == c)
                                                : entry.mnemonic == c;
            if (matches)
            {
                SetHot(index, item);
                return;
            }
        }
    }

    void OnKey(const MSG& msg)
    {
        if (MSG typed{}; TypedCharacter(msg, typed) && typed.wParam > 0x20)
        {
            // Letters choose or find items; the key itself does nothing more.
            OnCharacter(char16_t(typed.wParam));
            return;
        }
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
        {
            if (msg.wParam >= 0x20)
                OnCharacter(char16_t(msg.wParam));
            return;
        }
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return;
        const int index = int(levels.size()) - 1;
        MenuLevel& level = *levels.back();
        switch (int(msg.wParam))
        {
        case VK_DOWN: Step(index, +1); break;
        case VK_UP: Step(index, -1); break;
        case kMenuKeyHome: SetHot(index, -1); Step(index, +1); break;
        case kMenuKeyEnd: SetHot(index, -1); Step(index, -1); break;
        case VK_RIGHT: OpenSubMenu(index, true); break;
        case VK_LEFT:
            if (index > 0)
                CloseLevelsAfter(index - 1);
            break;
        case VK_ESCAPE:
            if (index > 0)
                CloseLevelsAfter(index - 1);
            else
                done = true;
            break;
        case VK_RETURN:
        case VK_SPACE:
            if (level.hot >= 0)
                Activate(index, level.hot, true);
            break;
        case VK_MENU: done = true; break;
        default: break;
        }
    }

    // The level and item under a screen point: level -1 outside every level, item -1 on a
    // level's frame, kOnScrollStrip on an arrow strip.
    static constexpr int kOnScrollStrip = -2;
    std::pair<int, int> HitTest(POINT point) const
    {
        for (int index = int(levels.size()) - 1; index >= 0; --index)
        {
            RECT window{};
            GetWindowRect(levels[size_t(index)]->window, &window);
            if (!PtInRect(&window, point))
                continue;
            const POINT local{point.x - window.left, point.y - window.top};
            const MenuLevel& level = *levels[size_t(index)];
            if (level.scrolls && (local.y < kScrollStrip || local.y >= level.height - kScrollStrip))
                return {index, kOnScrollStrip};
            for (size_t i = 0; i < level.entries.size(); ++i)
                if (const RECT shown = level.Shown(level.entries[i]); PtInRect(&shown, local))
                    return {index, int(i)};
            return {index, -1};
        }
        return {-1, -1};
    }

    void OnMouse(const MSG& msg)
    {
        POINT point{};
        if (msg.message == WM_MOUSELEAVE || msg.message == WM_MOUSEHOVER)
            return;
        if (msg.message == WM_MOUSEWHEEL)
        {
            // The wheel's lParam is a screen point already.
            point = POINT{int(short(LOWORD(uintptr_t(msg.lParam)))), int(short(HIWORD(uintptr_t(msg.lParam))))};
            const int index = HitTest(point).first;
            MenuLevel& level = *levels[size_t(index < 0 ? int(levels.size()) - 1 : index)];
            const int row = level.entries.empty() ? 16 : int(level.entries[0].rect.bottom - level.entries[0].rect.top);
            level.ScrollBy(-int(short(HIWORD(uintptr_t(msg.wParam)))) / 120 * 3 * row);
            InvalidateRect(level.window, nullptr, FALSE);
            return;
        }
        point.x = int(short(LOWORD(uintptr_t(msg.lParam))));
        point.y = int(short(HIWORD(uintptr_t(msg.lParam))));
        if (IsWindow(msg.hwnd))
            ClientToScreen(msg.hwnd, &point);
        if (std::abs(point.x - openedAt.x) > kDragSlop || std::abs(point.y - openedAt.y) > kDragSlop)
            movedAway = true;
        const auto [index, item] = HitTest(point);
        switch (msg.message)
        {
        case WM_MOUSEMOVE:
            if (item == kOnScrollStrip)
                SetTimer(levels[size_t(index)]->window, kScrollTimer, kScrollPeriod, nullptr);
            else if (index < 0)
            {
                // Off the menus: the deepest level lets go of an item that opened nothing.
                MenuLevel& last = *levels.back();
                if (last.hot >= 0 && !last.entries[size_t(last.hot)].subMenu)
                    SetHot(int(levels.size()) - 1, -1);
            }
            else if (item >= 0)
            {
                SetHot(index, item);
                if (int(levels.size()) > index + 1 && levels[size_t(index) + 1]->openedFrom != item)
                {
                    // Perhaps only crossed on the way to the open sub-menu: switch once rested on.
                    hoverLevel = index;
                    hoverItem = item;
                    SetTimer(levels[size_t(index)]->window, kHoverTimer, kHoverDelay, nullptr);
                    break;
                }
                hoverLevel = -1;
                // Into a sub-menu: the item that opened it is lit again.
                if (index > 0)
                    SetHot(index - 1, levels[size_t(index)]->openedFrom);
                Hover(index, item);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            if (index < 0)
            {
                closingPress = msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK   ? VK_LBUTTON
                               : msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK ? VK_RBUTTON
                                                                                                    : VK_MBUTTON;
                done = true;
                break;
            }
            pressedInside = true;
            if (item >= 0)
            {
                SetHot(index, item);
                if (levels[size_t(index)]->entries[size_t(item)].subMenu)
                    OpenSubMenu(index, false);
            }
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (msg.message == WM_RBUTTONUP && !rightButton)
                break;
            // The release of the press that opened the menu chooses only once the pointer
            // travelled: press, drag to an item, release.
            if (index >= 0 && item >= 0 && (pressedInside || movedAway))
                Activate(index, item, false);
            break;
        default: break;
        }
    }

    HWND owner;
    bool rightButton;
    const MenuSource& source;
    std::vector<std::unique_ptr<MenuLevel>> levels;
    POINT openedAt{};
    bool pressedInside = false;
    bool movedAway = false;
    int closingPress = 0;
    // The item the pointer crossed while another item's sub-menu was open (level -1: none).
    int hoverLevel = -1;
    int hoverItem = -1;
    bool done = false;
    bool chosen = false;
    // Whether the menu took the keyboard in the layer, nobody having it.
    bool tookFocus = false;
    std::vector<int> path;
};
} // namespace

MenuOnScreenEnd RunPopupMenuOnScreen(HMENU menu, int x, int y, HWND owner, bool rightButton, const MenuSource& source)
{
    CMenuRun run(owner, rightButton, source);
    if (!run.Open(menu, x, y))
    {
        LogModalLine("Menu not shown: its window could not be made");
        return MenuOnScreenEnd{};
    }
    return run.Run();
}
} // namespace Velmo::Win32::Detail
