#include "Velmo/GUI/Win32ThreadInvokerBase.h"

#include "Velmo/System/ProcessingBlockScope.h"

#include "Velmo/Core/Lock.h"
#include "Velmo/GUI/Win32WindowClassManager.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <string>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
using CLockGuard = Core::CLockScope;
} // namespace

CWin32ThreadInvokerBase::~CWin32ThreadInvokerBase()
{
    DropPending();
}

bool CWin32ThreadInvokerBase::InvokeAndWait(Core::ICommand* command, int ownership)
{
    // A processing block must never wait for the GUI thread: refused without a trace, as the
    // audio thread does no I/O.
    if (Audio::Plugin::CProcessingBlockScope::IsActive())
    {
        if (ownership != 0 && command)
            delete command;
        return false;
    }
    return Deliver(command, ownership, true);
}

bool CWin32ThreadInvokerBase::InvokeAsync(Core::ICommand* command, int ownership)
{
    return Deliver(command, ownership, false);
}

bool CWin32ThreadInvokerBase::IsInvokerThread()
{
    const HWND target = window.load();
    return target && GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId();
}

LPARAM CWin32ThreadInvokerBase::MessageParameter(uint64_t serial)
{
    // Sequence numbers wrap at 32 bits; a message outlives far fewer invocations.
    return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<uint32_t>(serial)) << 32) | kInvokerTag);
}

bool CWin32ThreadInvokerBase::Deliver(Core::ICommand* command, int ownership, bool wait)
{
    const HWND target = window.load();
    if (!target || IsWindow(target) != TRUE)
    {
        if (ownership != 0 && command)
            delete command;
        return false;
    }

    auto* holder = new CPendingCommand(kInvokerTag, command, ownership, 0);
    uint64_t serial;
    {
        CLockGuard lock(queueLock);
        // Numbers fit the 32 bits of the message; 0 is never used.
        serial = nextSerial;
        nextSerial = nextSerial == UINT32_MAX ? 1 : nextSerial + 1;
        holder->serial = serial;
        pending[serial] = holder;
    }

    const WPARAM wParam = reinterpret_cast<WPARAM>(holder);
    const LPARAM lParam = MessageParameter(serial);
    bool delivered;
    if (wait)
    {
        // The window procedure runs (here or on the window's thread) before
        // the send returns; a window thread that does not take the message in
        // time makes it fail, and the message is withdrawn unrun.
        ULONG_PTR answer = 1;
        delivered = SendMessageTimeoutW(target, kInvokerMessage, wParam, lParam, SMTO_NORMAL, sendTimeoutMs.load(),
                                        &answer) != 0 &&
                    answer == 0;
    }
    else
    {
        delivered = PostMessageW(target, kInvokerMessage, wParam, lParam) != FALSE;
    }

    // A posted holder now belongs to the pending set. A sent one has been run
    // unless it is still pending: the window died before taking the message,
    // the send timed out, or its procedure ignored it. It must not stay
    // behind, since the caller may destroy a lent command as soon as this returns.
    if (delivered && !wait)
        return true;
    bool claimed = false;
    {
        CLockGuard lock(queueLock);
        auto found = pending.find(serial);
        if (found != pending.end() && found->second == holder)
        {
            pending.erase(found);
            claimed = true;
        }
    }
    if (!claimed)
        return true; // run (or dropped) by the receiving side
    holder->command.ownership = 0;
    delete holder;
    if (ownership != 0 && command)
        delete command;
    return false;
}

void CWin32ThreadInvokerBase::AttachWindow(HWND newWindow)
{
    CLockGuard lock(queueLock);
    window.store(newWindow);
}

bool CWin32ThreadInvokerBase::ExecutePosted(CPendingCommand* holder, LPARAM tag)
{
    if (static_cast<uint32_t>(static_cast<uint64_t>(tag)) != kInvokerTag || !holder)
        return false;
    const uint64_t serial = static_cast<uint64_t>(tag) >> 32;
    CLockGuard execution(executionLock);
    bool present = false;
    {
        CLockGuard lock(queueLock);
        // The holder counts only under its own number: an address that a later
        // invocation reuses runs nothing for a stale message.
        auto found = pending.find(serial);
        if (found != pending.end() && found->second == holder)
        {
            pending.erase(found);
            present = true;
        }
    }
    if (present)
    {
        if (holder->tag == kInvokerTag && holder->command.object)
            holder->command.object->Execute();
        delete holder;
    }
    return true;
}

void CWin32ThreadInvokerBase::DetachWindow()
{
    AttachWindow(nullptr);
    CLockGuard execution(executionLock);
    CLockGuard lock(queueLock);
    FlushPending(true);
}

void CWin32ThreadInvokerBase::DropPending()
{
    CLockGuard execution(executionLock);
    CLockGuard lock(queueLock);
    FlushPending(false);
}

void CWin32ThreadInvokerBase::FlushPending(bool run)
{
    // Holders leave the set one by one in posting order, so a command that
    // invokes again on this invoker never sees a holder that is already gone.
    while (!pending.empty())
    {
        CPendingCommand* holder = pending.begin()->second;
        pending.erase(pending.begin());
        if (run && holder->command.object)
            holder->command.object->Execute();
        delete holder;
    }
}

LRESULT CWin32ThreadInvokerBase::InvokerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    else if (message == kInvokerMessage)
    {
        if (auto* invoker = reinterpret_cast<CWin32ThreadInvokerBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            invoker->ExecutePosted(reinterpret_cast<CPendingCommand*>(wParam), lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CWin32ThreadInvokerBase::CreateInvokerWindow(const char* suffix, DWORD style, HWND parent,
                                                  CWin32ThreadInvokerBase* invoker)
{
    const CText name = GetModulePrefixedName(suffix);
    std::u16string className;
    for (const char* c = name.GetCString(); *c; ++c)
        className.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &CWin32ThreadInvokerBase::InvokerWindowProc;
    windowClass.hInstance = GetModuleInstance();
    windowClass.lpszClassName = className.c_str();
    CWin32WindowClassManager::Instance().Register(windowClass); // an existing class is fine
    return CreateWindowExW(0, className.c_str(), u"", style, 0, 0, 0, 0, parent, nullptr, GetModuleInstance(),
                           static_cast<void*>(invoker));
}

void CWin32ThreadInvokerBase::DestroyInvokerWindow(HWND hwnd)
{
    if (!hwnd || DestroyWindow(hwnd))
        return;
    // Only the owner thread may destroy the window: cut it off from the
    // invoker, so that messages still queued for it reach nothing, and let
    // its own thread close it.
    if (IsWindow(hwnd))
    {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
}

} // namespace Velmo::GUI
