// The file and folder dialogs as windows a person browses and answers.
#include "Platform/Win32/FileDialogForm.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

#include "Platform/Shell/KnownFolders.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/DialogKeys.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalForms.h"

namespace Velmo::Win32::Detail
{
namespace
{
constexpr LPCWSTR kFileFormClass = u"Velmo.Win32.FileDialogForm";
constexpr int kFileFormWidth = 560;
constexpr int kFileFormListRows = 14;
constexpr int kFileFormLabelWidth = 90;
// A folder with more entries shows the first ones.
constexpr size_t kFileFormMaxEntries = 10000;
// Typing after this pause starts a new search in the list.
constexpr DWORD kTypeAheadPause = 1000;
constexpr int kFileFormKeyEnd = 0x23;
constexpr int kFileFormKeyHome = 0x24;
// The control id of the file name field.
constexpr int kFileFormNameFieldId = 1152;

enum FormPart
{
    NamePart,
    ListPart,
    FilterPart,
    OkPart,
    CancelPart,
    FormPartCount
};

struct FolderEntry
{
    std::string name;
    bool folder = false;
    // The name as the list sorts it, made once.
    std::u16string sortKey;
};

std::string WorkingFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::string HomeFolder()
{
    std::string home;
    return Velmo::Platform::GetUserHomeFolder(home) ? home : std::string("/");
}

// An absolute path with "." and ".." taken out and doubled separators merged.
std::string Normalise(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// What the user typed, taken from `folder` unless absolute or in the home folder ("~").
std::string Resolve(const std::string& folder, const std::string& typed)
{
    if (typed == "~" || typed.rfind("~/", 0) == 0)
        return Normalise(HomeFolder() + typed.substr(1));
    if (!typed.empty() && typed[0] == '/')
        return Normalise(typed);
    return Normalise(folder + "/" + typed);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsAnyName(const std::string& pattern)
{
    return pattern == "*" || pattern == "*.*";
}

// Whether a file name passes a filter's patterns ("*.so;*.vst3"); "*.*" and "*" pass every
// name, as they do on the system the dialogs come from, unless `namedKindsOnly`.
bool Passes(const std::string& name, const std::string& patterns, bool namedKindsOnly = false)
{
    if (patterns.empty())
        return !namedKindsOnly;
    size_t start = 0;
    while (start <= patterns.size())
    {
        const size_t end = std::min(patterns.find(';', start), patterns.size());
        std::string pattern = patterns.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (IsAnyName(pattern) ? !namedKindsOnly
                               : !pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string LowerName(std::u16string text)
{
    for (char16_t& c : text)
        c = char16_t(std::towlower(wint_t(c)));
    return text;
}
} // namespace

struct CFileDialogForm::State
{
    Kind kind = Kind::Open;
    std::vector<std::pair<std::string, std::string>> filters;
    size_t filter = 0;
    std::string folder;
    std::vector<FolderEntry> entries;
    int selected = -1;
    int top = 0;
    // The file name field's text, as its edit control holds it.
    std::u16string field;
    HWND edit = nullptr;
    int focus = NamePart;
    std::u16string typeAhead;
    DWORD typeAheadTick = 0;
    std::u16string problem;
    HWND window = nullptr;
    bool done = false;
    bool chosen = false;
    std::string answer;
    // The answer came from the answerer, carried out on the form's controls.
    bool answererAnswered = false;
    // The path the answerer's keys typed and took, resolved in the folder it was typed in.
    std::string typedPath;
    // An error the answerer made the dialog fail with.
    DWORD error = 0;

    int rowHeight = 19;
    int height = 400;
    RECT list{}, nameField{}, filterBox{}, ok{}, cancel{};

    void LayOut()
    {
        rowHeight = GetFormMetrics().rowHeight;
        const int w = kFileFormWidth;
        list = RECT{10, 14 + rowHeight, w - 10, 14 + rowHeight + kFileFormListRows * rowHeight + 2};
        const int fieldY = list.bottom + 10;
        nameField = RECT{10 + kFileFormLabelWidth, fieldY, w - 120, fieldY + rowHeight + 4};
        ok = RECT{w - 100, fieldY, w - 10, fieldY + rowHeight + 4};
        const int filterY = nameField.bottom + 8;
        filterBox = RECT{10 + kFileFormLabelWidth, filterY, w - 120, filterY + rowHeight + 4};
        cancel = RECT{w - 100, filterY, w - 10, filterY + rowHeight + 4};
        height = cancel.bottom + 10 + rowHeight + 8;
    }

    void Redraw()
    {
        if (IsWindow(window))
            InvalidateRect(window, nullptr, FALSE);
    }

    void LoadFolder(const std::string& path)
    {
        folder = path;
        entries.clear();
        if (folder != "/")
            entries.push_back({"..", true, u".."});
        std::vector<FolderEntry> found;
        if (DIR* directory = opendir(folder.c_str()))
        {
            while (const dirent* item = readdir(directory))
            {
                const std::string name = item->d_name;
                if (name.empty() || name[0] == '.')
                    continue;
                // The entry's own type where the file system gives it; a link is followed.
                bool isFolder = item->d_type == DT_DIR ||
                                ((item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) && IsFolder(folder + "/" + name));
                const bool passes = filter < filters.size() ? Passes(name, filters[filter].second) : filters.empty();
                if (isFolder && kind != Kind::Folder && filter < filters.size() && Passes(name, filters[filter].second, true))
                    isFolder = false; // a bundle, listed as the file it stands for
                if (isFolder || (kind != Kind::Folder && passes))
                    found.push_back({name, isFolder, LowerName(WidenForm(name))});
                if (found.size() >= kFileFormMaxEntries)
                    break;
            }
            closedir(directory);
        }
        else
            problem = u"This folder cannot be read.";
        std::sort(found.begin(), found.end(), [](const FolderEntry& a, const FolderEntry& b) {
            if (a.folder != b.folder)
                return a.folder;
            return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.name < b.name;
        });
        entries.insert(entries.end(), found.begin(), found.end());
        selected = entries.empty() ? -1 : 0;
        top = 0;
        Redraw();
    }

    void EnterFolder(const std::string& path)
    {
        problem.clear();
        LoadFolder(path);
        if (kind != Kind::Folder)
            SetField({});
    }

    // The file name field's text replaced (the caret at its end).
    void SetField(const std::u16string& text)
    {
        field = text;
        if (IsWindow(edit))
            SetWindowTextW(edit, text.c_str());
    }

    // The edit control that is the file name field, inside the frame the form paints; made
    // with the window, found again when the window is shown again.
    void MakeField()
    {
        edit = GetDlgItem(window, kFileFormNameFieldId);
        if (!edit && RegisterSystemControlClasses())
            edit = CreateWindowExW(0, kEditClassName, u"", WS_CHILD | WS_VISIBLE, nameField.left + 2,
                                   nameField.top + 2, nameField.right - nameField.left - 4,
                                   nameField.bottom - nameField.top - 4, window,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFileFormNameFieldId)), nullptr, nullptr);
        if (!edit)
        {
            LogModalLine("File dialog: its file name field could not be made");
            return;
        }
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetFormFont()), 0);
        SetWindowTextW(edit, field.c_str());
        // A proposed name is selected, so that typing replaces it.
        SendMessageW(edit, EM_SETSEL, 0, -1);
    }

    // The layer's keyboard focus follows the form's part: the field shows its caret and
    // selection only while it has it.
    void FollowFocus()
    {
        if (!IsWindow(edit))
            return;
        if (focus == NamePart && GetFocus() != edit)
            SetFocus(edit);
        else if (focus != NamePart && GetFocus() == edit)
            SetFocus(window);
    }

    std::string PathOf(int index) const
    {
        const FolderEntry& entry = entries[size_t(index)];
        return entry.name == ".." ? Normalise(folder + "/..") : Normalise(folder + "/" + entry.name);
    }

    void Select(int index)
    {
        if (entries.empty())
            return;
        selected = std::clamp(index, 0, int(entries.size()) - 1);
        if (selected < top)
            top = selected;
        else if (selected >= top + kFileFormListRows)
            top = selected - kFileFormListRows + 1;
        // A file picked in the list is the name the dialog takes.
        if (kind != Kind::Folder && !entries[size_t(selected)].folder)
            SetField(WidenForm(entries[size_t(selected)].name));
        Redraw();
    }

    void Choose(const std::string& path)
    {
        answer = path;
        chosen = true;
        done = true;
    }

    void OpenEntry(int index)
    {
        if (index < 0 || size_t(index) >= entries.size())
            return;
        if (entries[size_t(index)].folder)
            EnterFolder(PathOf(index));
        else
            Choose(PathOf(index));
    }

    // Return in the field or OK: a typed folder is entered (the folder dialog takes it), a
    // typed name or path is the answer; an empty field takes the list's entry, or for the
    // folder dialog the folder shown.
    void Accept()
    {
        const std::string typed = NarrowForm(field);
        if (typed.empty())
        {
            if (kind == Kind::Folder)
                Choose(folder);
            else if (selected >= 0)
                OpenEntry(selected);
            return;
        }
        const std::string path = Resolve(folder, typed);
        if (IsFolder(path) && kind != Kind::Folder && !CFileDialogForm::IsBundle(path, filters))
        {
            EnterFolder(path);
            return;
        }
        Choose(path);
    }

    // The part Tab (Shift+Tab when `backwards`) moves the keyboard to from `part`.
    int NextPart(int part, bool backwards) const
    {
        do
            part = (part + (backwards ? FormPartCount - 1 : 1)) % FormPartCount;
        while (part == FilterPart && kind == Kind::Folder);
        return part;
    }

    void MoveFocus(bool backwards)
    {
        focus = NextPart(focus, backwards);
        FollowFocus();
        Redraw();
    }

    void FindByTyping(char16_t c)
    {
        const DWORD now = GetTickCount();
        if (now - typeAheadTick > kTypeAheadPause)
            typeAhead.clear();
        typeAheadTick = now;
        typeAhead += char16_t(std::towlower(wint_t(c)));
        // One letter typed again and again steps through the entries it starts.
        const bool repeated = typeAhead.find_first_not_of(typeAhead[0]) == std::u16string::npos;
        const std::u16string prefix = repeated ? typeAhead.substr(0, 1) : typeAhead;
        const int count = int(entries.size());
        // A new search starts after the selected entry; a longer prefix may stay on it.
        const int first = prefix.size() == 1 ? selected + 1 : std::max(selected, 0);
        for (int step = 0; step < count; ++step)
        {
            const int index = (first + step) % count;
            if (LowerName(WidenForm(entries[size_t(index)].name)).rfind(prefix, 0) == 0)
            {
                Select(index);
                return;
            }
        }
    }

    void OnKey(const MSG& msg)
    {
        if (msg.message == WM_CHAR)
        {
            const auto c = char16_t(msg.wParam);
            if (focus == NamePart && IsWindow(edit))
                SendMessageW(edit, msg.message, msg.wParam, msg.lParam);
            else if (focus == ListPart && c >= 0x20 && c != 0x7F)
                FindByTyping(c);
            return;
        }
        if (msg.message != WM_KEYDOWN)
            return;
        const int key = int(msg.wParam);
        const DialogKey dialogKey = ReadDialogKey(msg, 0);
        switch (dialogKey)
        {
        case DialogKey::Cancel: done = true; return;
        case DialogKey::Next:
        case DialogKey::Previous: MoveFocus(dialogKey == DialogKey::Previous); return;
        case DialogKey::Accept:
            if (focus == CancelPart)
                done = true;
            else if (focus == ListPart)
                OpenEntry(selected);
            else
                Accept();
            Redraw();
            return;
        case DialogKey::None: break;
        }
        // The field's caret, selection and editing keys are the edit control's.
        if (focus == NamePart && IsWindow(edit))
            SendMessageW(edit, msg.message, msg.wParam, msg.lParam);
        else if (focus == ListPart)
        {
            const int page = kFileFormListRows - 1;
            switch (key)
            {
            case VK_DOWN: Select(selected + 1); break;
            case VK_UP: Select(selected - 1); break;
            case VK_NEXT: Select(selected + page); break;
            case VK_PRIOR: Select(selected - page); break;
            case kFileFormKeyHome: Select(0); break;
            case kFileFormKeyEnd: Select(int(entries.size()) - 1); break;
            case VK_BACK:
                if (folder != "/")
                    EnterFolder(Normalise(folder + "/.."));
                break;
            default: break;
            }
        }
        else if (focus == FilterPart && (key == VK_DOWN || key == VK_UP) && !filters.empty())
        {
            filter = (filter + (key == VK_DOWN ? 1 : filters.size() - 1)) % filters.size();
            LoadFolder(folder);
        }
        else if ((focus == OkPart || focus == CancelPart) && key == VK_SPACE)
        {
            if (focus == OkPart)
                Accept();
            else
                done = true;
        }
    }

    // Carries out an answer of the answerer with the keys a person presses, posted to the
    // form: Cancel is Escape; Choose goes to the file name field by Tab, then (once there)
    // types the path over its text and presses Return, so the form takes it as it takes a
    // person's. A typed folder that the form enters instead (a file dialog's folder that is no
    // bundle) is the answer all the same, for the dialog to refuse.
    FormPlay Play(const ModalAnswer& played, int round)
    {
        const HWND target = focus == NamePart && IsWindow(edit) ? edit : window;
        if (round == 0)
            answererAnswered = true;
        if (played.action != ModalAnswer::Action::Choose)
        {
            PostFormKey(target, VK_ESCAPE);
            return FormPlay::Posted;
        }
        // An error, or no path at all, is no text a person types: the dialog judges it as it is.
        if (played.error != 0 || played.path.empty())
        {
            error = played.error;
            Choose(played.path);
            return FormPlay::Posted;
        }
        if (round == 0 && focus != NamePart)
        {
            for (int part = focus; part != NamePart; part = NextPart(part, false))
                PostFormKey(target, VK_TAB);
            return FormPlay::Continued;
        }
        if (typedPath.empty())
        {
            if (focus != NamePart || !IsWindow(edit))
            {
                PostFormKey(target, VK_ESCAPE);
                return FormPlay::Posted;
            }
            SendMessageW(edit, EM_SETSEL, 0, -1); // as Ctrl+A would
            PostFormText(edit, played.path);
            PostFormKey(edit, VK_RETURN);
            typedPath = Resolve(folder, played.path);
            return FormPlay::Continued;
        }
        Choose(typedPath);
        return FormPlay::Posted;
    }

    void OnPress(POINT at, bool twice)
    {
        if (PtInRect(&list, at))
        {
            focus = ListPart;
            const int row = top + (at.y - list.top - 1) / rowHeight;
            if (row >= 0 && row < int(entries.size()))
            {
                Select(row);
                if (twice)
                    OpenEntry(row);
            }
        }
        else if (PtInRect(&nameField, at))
            focus = NamePart; // the frame around the field
        else if (kind != Kind::Folder && PtInRect(&filterBox, at) && !filters.empty())
        {
            focus = FilterPart;
            filter = (filter + 1) % filters.size();
            LoadFolder(folder);
        }
        else if (PtInRect(&ok, at))
        {
            focus = OkPart;
            Accept();
        }
        else if (PtInRect(&cancel, at))
            done = true;
        FollowFocus();
        Redraw();
    }

    void Paint(HDC hdc)
    {
        RECT client{};
        GetClientRect(window, &client);
        FillFormRect(hdc, client, kFormFace);
        const FormMetrics metrics = GetFormMetrics();
        const int textOffset = (rowHeight - metrics.textHeight) / 2;
        PaintFormText(hdc, 10, 10, u"Look in:  " + WidenForm(folder), RGB(0, 0, 0));

        FillFormRect(hdc, list, RGB(255, 255, 255));
        FrameFormRect(hdc, list, focus == ListPart ? kFormFocus : RGB(122, 122, 122), focus == ListPart ? 2 : 1);
        const int saved = SaveDC(hdc);
        IntersectClipRect(hdc, list.left + 2, list.top + 2, list.right - 2, list.bottom - 2);
        for (int row = 0; row < kFileFormListRows && top + row < int(entries.size()); ++row)
        {
            const FolderEntry& entry = entries[size_t(top + row)];
            const RECT line{list.left + 2, list.top + 1 + row * rowHeight, list.right - 2, list.top + 1 + (row + 1) * rowHeight};
            const bool isSelected = top + row == selected;
            if (isSelected)
                FillFormRect(hdc, line, focus == ListPart ? kFormFocus : RGB(204, 228, 247));
            const std::u16string name = WidenForm(entry.name) + (entry.folder && entry.name != ".." ? u"/" : u"");
            PaintFormText(hdc, line.left + 6, line.top + textOffset, name,
                          isSelected && focus == ListPart ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
        RestoreDC(hdc, saved);

        const int labelOffset = (nameField.bottom - nameField.top - metrics.textHeight) / 2;
        PaintFormText(hdc, 10, nameField.top + labelOffset, kind == Kind::Folder ? u"Folder:" : u"File name:", RGB(0, 0, 0));
        // The field's edit control paints inside this frame.
        FillFormRect(hdc, nameField, RGB(255, 255, 255));
        FrameFormRect(hdc, nameField, focus == NamePart ? kFormFocus : RGB(122, 122, 122), focus == NamePart ? 2 : 1);
        if (kind != Kind::Folder)
        {
            PaintFormText(hdc, 10, filterBox.top + labelOffset, u"Files of type:", RGB(0, 0, 0));
            const std::u16string description =
                filter < filters.size() ? WidenForm(filters[filter].first) + u"  \u25BE" : std::u16string(u"All files");
            PaintFormField(hdc, filterBox, description, false);
            if (focus == FilterPart)
                FrameFormRect(hdc, filterBox, kFormFocus, 2);
        }
        const std::u16string okText = kind == Kind::Open ? u"Open" : kind == Kind::Save ? u"Save" : u"OK";
        PaintFormButton(hdc, ok, okText, focus == OkPart, true);
        PaintFormButton(hdc, cancel, u"Cancel", focus == CancelPart, false);
        if (!problem.empty())
            PaintFormText(hdc, 10, cancel.bottom + 10, problem, RGB(200, 0, 0));
    }
};

namespace
{
LRESULT FileFormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<CFileDialogForm::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        const HDC hdc = BeginPaint(window, &paint);
        state->Paint(hdc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        state->OnPress(POINT{int(short(LOWORD(uintptr_t(lParam)))), int(short(HIWORD(uintptr_t(lParam))))},
                       message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEWHEEL:
    {
        const int notches = int(short(HIWORD(uintptr_t(wParam)))) / 120;
        const int last = std::max(0, int(state->entries.size()) - kFileFormListRows);
        state->top = std::clamp(state->top - notches * 3, 0, last);
        state->Redraw();
        return 0;
    }
    case WM_COMMAND:
        // The file name field: its text followed, and a click into it makes it the form's part.
        if (reinterpret_cast<HWND>(lParam) == state->edit && state->edit)
        {
            if (HIWORD(uintptr_t(wParam)) == EN_CHANGE)
            {
                std::u16string text(size_t(GetWindowTextLengthW(state->edit)) + 1, u'\0');
                text.resize(size_t(std::max(0, GetWindowTextW(state->edit, text.data(), int(text.size())))));
                state->field = std::move(text);
            }
            else if (HIWORD(uintptr_t(wParam)) == EN_SETFOCUS && state->focus != NamePart)
            {
                state->focus = NamePart;
                state->Redraw();
            }
        }
        return 0;
    case WM_CLOSE: state->done = true; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterFileFormClass()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &FileFormProcedure;
        windowClass.lpszClassName = kFileFormClass;
        registered = RegisterClassExW(&windowClass) != 0;
    });
    return registered;
}
} // namespace

bool CFileDialogForm::IsBundle(const std::string& path, const std::vector<std::pair<std::string, std::string>>& filters)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || !IsFolder(path))
        return false;
    for (const auto& filter : filters)
        if (Passes(name, filter.second, true))
            return true;
    return false;
}

CFileDialogForm::CFileDialogForm() : state(std::make_unique<State>()) {}

CFileDialogForm::~CFileDialogForm()
{
    if (IsWindow(state->window))
    {
        SetWindowLongPtrW(state->window, GWLP_USERDATA, 0);
        DestroyWindow(state->window);
    }
}

CFileDialogForm::Ending CFileDialogForm::Run(HWND owner, Setup& setup, const std::function<ModalAnswer()>& ask)
{
    State& s = *state;
    // Asked again after a refusal, the window stays where the user left it.
    const HWND shown = IsWindow(s.window) ? s.window : nullptr;
    const int scrolled = s.top;
    s = State{};
    s.kind = setup.kind;
    s.filters = setup.filters;
    s.filter = setup.filters.empty() ? 0 : std::min(setup.filterIndex, setup.filters.size() - 1);
    std::string folder = Resolve(WorkingFolder(), setup.folder.empty() ? std::string(".") : setup.folder);
    if (!IsFolder(folder))
        folder = WorkingFolder();
    s.LoadFolder(folder);
    s.field = WidenForm(setup.fileName);
    if (!setup.problem.empty())
        s.problem = WidenForm(setup.problem);
    s.LayOut();
    s.window = shown;
    if (shown)
        s.top = std::clamp(scrolled, 0, std::max(0, int(s.entries.size()) - kFileFormListRows));
    else if (RegisterFileFormClass())
        s.window = CreateFormWindow(kFileFormClass, WidenForm(setup.title), owner, kFileFormWidth, s.height);
    if (!s.window)
    {
        LogModalLine("File dialog not shown: its window could not be made");
        return Ending{};
    }
    SetWindowLongPtrW(s.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    s.MakeField();
    InvalidateRect(s.window, nullptr, FALSE);
    FormAnswers answers;
    const FormPlayer play = [&s](const ModalAnswer& answer, int round) { return s.Play(answer, round); };
    s.typedPath.clear();
    RunFormLoop(
        s.window, owner, [&s] { return !s.done; }, [&s](const MSG& msg) { s.OnKey(msg); }, [&s] { s.FollowFocus(); },
        [&s, &ask, &answers, &play] { return !ask || AnswerOnForm(ask, answers, play); });
    // A refused choice comes back to the window; a cancel or a taken one ends it.
    if (!s.chosen && IsWindow(s.window))
    {
        SetWindowLongPtrW(s.window, GWLP_USERDATA, 0);
        DestroyWindow(s.window);
    }
    setup.folder = s.folder;
    setup.fileName = NarrowForm(s.field);
    setup.filterIndex = s.filter;
    Ending ending;
    ending.answer.action = s.chosen ? ModalAnswer::Action::Choose : ModalAnswer::Action::Cancel;
    ending.answer.path = s.answer;
    ending.answer.error = s.error;
    ending.byAnswerer = s.answererAnswered;
    return ending;
}
} // namespace Velmo::Win32::Detail
