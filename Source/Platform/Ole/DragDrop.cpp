/*
 * Keeps a process-wide table of drop targets by window and runs a drag as a modal message run.
 * Mouse moves and key changes look up the target under the cursor, send it enter, over or leave,
 * and pass the resulting effect to the source for feedback. The source's QueryContinueDrag decides
 * when the run ends, after which the last target gets either Drop or DragLeave. The table holds
 * one reference on each registered target, and a running drag holds another on its current one. A
 * thread must call OleInitialize before it can register a target.
 */
#include "Platform/Ole/Ole.h"

#include "Platform/Win32/ModalMessages.h"

#include <map>
#include <mutex>

namespace Velmo::Ole
{

const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

using namespace Win32;

namespace
{

// Counted per thread, so initialising one thread does not let another register targets.
thread_local int t_oleInitCount = 0;

struct TargetTable
{
    std::mutex lock;
    std::map<HWND, IDropTarget*> targets;
};

TargetTable& Targets()
{
    static TargetTable* table = new TargetTable; // outlives registrations undone by static destructors
    return *table;
}

// The registered target of the window under the point or of its nearest registered ancestor,
// referenced; null when none. `window` receives the registered window.
IDropTarget* FindTarget(POINT point, HWND* window)
{
    TargetTable& table = Targets();
    for (HWND w = WindowFromPoint(point); w != nullptr; w = GetParent(w))
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.targets.find(w);
        if (it != table.targets.end())
        {
            // The reference is taken under the lock; otherwise a revoke on another thread could
            // release the target between the lookup and its use.
            it->second->AddRef();
            *window = w;
            return it->second;
        }
    }
    *window = nullptr;
    return nullptr;
}

DWORD CurrentKeyState()
{
    // The high bit of GetAsyncKeyState tells whether the key is down now; the low bits are masked
    // away.
    DWORD keys = 0;
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000)
        keys |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) & 0x8000)
        keys |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_MBUTTON) & 0x8000)
        keys |= MK_MBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000)
        keys |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000)
        keys |= MK_CONTROL;
    if (GetAsyncKeyState(VK_MENU) & 0x8000)
        keys |= MK_ALT;
    return keys;
}

// Messages in these ranges steer the drag and are not dispatched to windows while it runs.
bool IsInputMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYDOWN && message <= WM_SYSKEYUP);
}

} // namespace

HRESULT OleInitialize(LPVOID)
{
    // The first call on a thread gives S_OK and later ones S_FALSE; both count as success.
    return t_oleInitCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize()
{
    if (t_oleInitCount > 0)
        --t_oleInitCount;
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (t_oleInitCount == 0)
        return CO_E_NOTINITIALIZED;
    if (target == nullptr)
        return E_INVALIDARG;
    if (!IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    TargetTable& table = Targets();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        // emplace leaves an existing entry alone, so a second registration fails and the first
        // target stays in place.
        if (!table.targets.emplace(window, target).second)
            return DRAGDROP_E_ALREADYREGISTERED;
    }
    target->AddRef();
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window)
{
    IDropTarget* target = nullptr;
    TargetTable& table = Targets();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.targets.find(window);
        if (it == table.targets.end())
            return DRAGDROP_E_NOTREGISTERED;
        target = it->second;
        table.targets.erase(it);
    }
    // Released outside the lock because this may destroy the target, whose destructor could call
    // back into the table; the mutex is not recursive.
    target->Release();
    return S_OK;
}

HRESULT CoCreateInstance(REFIID, IUnknown*, DWORD, REFIID, void** object)
{
    // No class can be created here, but the output is still cleared so the caller does not read a
    // stale pointer.
    if (object != nullptr)
        *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    if (data == nullptr || source == nullptr || effect == nullptr)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    IDropTarget* target = nullptr;
    DWORD current = DROPEFFECT_NONE;
    bool escape = false;

    // Follows the cursor: leaves the old target, enters or moves over the new one.
    auto track = [&](DWORD keys) {
        POINT point{};
        GetCursorPos(&point);
        HWND window = nullptr;
        IDropTarget* under = FindTarget(point, &window);
        // Targets are compared, not windows: moving between two windows that share one target
        // object continues with DragOver.
        if (under != target)
        {
            if (target != nullptr)
            {
                target->DragLeave();
                target->Release();
            }
            // The reference from FindTarget passes to `target` and is held until the target
            // changes or the drag ends.
            target = under;
            // The effect goes in as everything allowed and comes back as the target's choice.
            current = allowed;
            if (target == nullptr || FAILED(target->DragEnter(data, keys, point, &current)))
                current = DROPEFFECT_NONE;
        }
        else
        {
            // The drag already holds a reference on this target, so the one from the lookup is
            // given back.
            if (under != nullptr)
                under->Release();
            current = allowed;
            if (target == nullptr || FAILED(target->DragOver(keys, point, &current)))
                current = DROPEFFECT_NONE;
        }
        // A target may answer with an effect the source did not offer: with only copy (1) allowed,
        // an answer of move (2) becomes 0, no drop.
        current &= allowed;
        if (source->GiveFeedback(current) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(LoadCursorW(nullptr, current != DROPEFFECT_NONE ? IDC_ARROW : IDC_CROSS));
    };

    // Runs once before any message, so a target already under the cursor is entered even if the
    // mouse does not move.
    track(CurrentKeyState());
    // The source decides before each message whether the drag goes on. The drag runs on the
    // window layer's one modal run and leaves every window as it is; a WM_QUIT cancels it.
    HRESULT result = source->QueryContinueDrag(FALSE, CurrentKeyState());
    Win32::ModalRun run;
    run.ownerRule = Win32::ModalOwnerRule::Keep;
    // Reads `result` by reference; the answer stored at the end of `take` is what stops the run.
    run.running = [&] { return result == S_OK; };
    run.take = [&](const MSG& msg) {
        if (!IsInputMessage(msg.message))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        else
        {
            // Once set, `escape` stays set, so the source sees the cancel request on each later
            // query.
            if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == WPARAM(VK_ESCAPE))
                escape = true;
            if (msg.message == WM_RBUTTONDOWN)
                escape = true;
            // Key changes track as well, because a modifier such as Ctrl can alter the effect
            // while the cursor stands still.
            if (msg.message == WM_MOUSEMOVE || msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP)
                track(CurrentKeyState());
        }
        result = source->QueryContinueDrag(escape ? TRUE : FALSE, CurrentKeyState());
        return true;
    };
    // The run is skipped when the source's first answer already ended the drag.
    if (result == S_OK && Win32::RunModal(run) == Win32::ModalMessage::Quit)
        result = DRAGDROP_S_CANCEL;

    // Drop needs both a target and an accepted effect; in other cases an entered target gets
    // DragLeave.
    if (result == DRAGDROP_S_DROP && target != nullptr && current != DROPEFFECT_NONE)
    {
        POINT point{};
        GetCursorPos(&point);
        DWORD dropped = current;
        if (FAILED(target->Drop(data, CurrentKeyState(), point, &dropped)))
            dropped = DROPEFFECT_NONE;
        *effect = dropped & allowed;
    }
    else
    {
        if (target != nullptr)
            target->DragLeave();
        // A drop that nobody accepted is reported to the caller as a cancel, with the effect left
        // at none.
        if (result == DRAGDROP_S_DROP)
            result = DRAGDROP_S_CANCEL;
    }
    // Gives back the reference held during the drag, after either Drop or DragLeave.
    if (target != nullptr)
        target->Release();
    return result;
}

} // namespace Velmo::Ole
