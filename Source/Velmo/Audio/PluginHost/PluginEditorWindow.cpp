#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/ConstProductInfo.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::Audio::PluginHost
{

using namespace Win32;

namespace
{
constexpr char kLoadingTitle[] = "Loading...";
constexpr char kDefaultName[] = "Plug-In";

using SThreadTimes = CPluginEditorWindow::SThreadTimes;

// The calling thread's times.
SThreadTimes ReadThreadTimes()
{
    SThreadTimes times;
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return times;
    char text[96];
    const ssize_t length = ::read(file, text, sizeof(text));
    ::close(file);
    if (length <= 0)
        return times;
    const char* const end = text + length;
    const auto onCpu = std::from_chars(text, end, times.onCpuNs);
    if (onCpu.ec != std::errc() || onCpu.ptr == end || *onCpu.ptr != ' ')
        return times;
    times.known = std::from_chars(onCpu.ptr + 1, end, times.waitedNs).ec == std::errc();
    return times;
}
} // namespace

CPluginEditorWindow::CPluginEditorWindow(GUI::IWidget* ownerWidget, unsigned hangLimitMs)
    : idleHangLimitMs(hangLimitMs)
{
    keys.ownerWidget = ownerWidget;
}

CPluginEditorWindow::~CPluginEditorWindow()
{
    if (editor != nullptr)
    {
        editor->GetSizeChangedEvent().RemoveListener(sizeListener);
        editor->Close();
        editor = nullptr;
    }
    events.StopIdleTimer();
    // The native window goes before the members its messages would reach.
    if (const HWND saved = handle)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
}

bool CPluginEditorWindow::Create(HWND parent)
{
    return CreateWithGenericClass(parent, CreationFlags);
}

void CPluginEditorWindow::DetachEditor()
{
    if (editor == nullptr)
        return;
    editor->GetSizeChangedEvent().RemoveListener(sizeListener);
    if (handle != nullptr)
        Destroy(); // the destroy handling closes the editor
    else
        editor->Close();
    editor = nullptr;
}

bool CPluginEditorWindow::AttachEditor(Plugin::IPluginEditor* newEditor,
                                       const DataModel::Objects::IConstProductInfo* titleSource, HWND parent,
                                       bool dpiUnaware)
{
    DetachEditor();
    editor = newEditor;
    if (editor == nullptr)
        return false;
    DPI_AWARENESS_CONTEXT previousContext = nullptr;
    if (dpiUnaware)
        previousContext = GUI::SetThreadDpiAwareness(DPI_AWARENESS_CONTEXT_UNAWARE);
    const bool wasShown = IsShown();
    Show(false);
    editor->GetSizeChangedEvent().AddListener(sizeListener);
    SetTitle(kLoadingTitle);
    const bool created = Create(parent);
    name = titleSource != nullptr ? titleSource->GetName() : kDefaultName;
    UpdateTitle();
    if (wasShown)
        Show(true);
    if (previousContext != nullptr)
        GUI::SetThreadDpiAwareness(previousContext);
    return created && handle != nullptr;
}

void CPluginEditorWindow::OpenEditor(Plugin::IPluginEditor* newEditor,
                                     const DataModel::Objects::IConstProductInfo* titleSource,
                                     GUI::IWidget* ownerWidget, bool dpiUnaware)
{
    DetachEditor();
    keys.ownerWidget = ownerWidget;
    HWND parent = nullptr;
    if (ownerWidget != nullptr)
    {
        parent = ownerWidget->GetTopLevelWindow();
        if (parent == nullptr || !IsWindow(parent))
            return; // the skin is not on screen
    }
    AttachEditor(newEditor, titleSource, parent, dpiUnaware);
}

void CPluginEditorWindow::SetTitlePrefix(const char* prefix)
{
    const std::string text = prefix != nullptr ? prefix : "";
    if (text == titlePrefix)
        return;
    titlePrefix = text;
    UpdateTitle();
}

void CPluginEditorWindow::UpdateTitle()
{
    SetTitle((titlePrefix + name).c_str());
}

void CPluginEditorWindow::SetClientSize(int width, int height, unsigned dpi)
{
    RECT rect{0, 0, width, height};
    GUI::AdjustWindowRectForDpi(handle, rect, static_cast<int>(dpi));
    SetWindowPos(handle, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPluginEditorWindow::FitToEditor()
{
    if (handle == nullptr || editor == nullptr)
        return;
    const Core::C2DSize wanted = editor->GetSize();
    // A closed editor reports no size; the window keeps the one it has.
    if (wanted.width <= 0 || wanted.height <= 0)
        return;
    RECT client{};
    Win32::GetClientRect(handle, &client);
    if (client.right - client.left == wanted.width && client.bottom - client.top == wanted.height)
        return;
    SetClientSize(wanted.width, wanted.height, GetDpiForWindow(handle));
}

void CPluginEditorWindow::PlaceBesideOwner()
{
    const HWND owner = handle != nullptr ? GetWindow(handle, GW_OWNER) : nullptr;
    if (placedBesideOwner || owner == nullptr)
        return;
    placedBesideOwner = true;
    RECT ownerRect{}, own{};
    GetWindowRect(owner, &ownerRect);
    GetWindowRect(handle, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    constexpr int gap = 8;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int x = ownerRect.right + gap;
    if (x + width > screenWidth)
        x = ownerRect.left - gap - width >= 0 ? ownerRect.left - gap - width : screenWidth - width;
    const Core::C2DPoint target = GUI::ClampToVirtualScreen(
        Core::C2DRectangle(Core::C2DPoint(x, ownerRect.top), Core::C2DSize(width, height)));
    SetPosition(target);
}

void CPluginEditorWindow::OnEditorSizeChanged()
{
    const DPI_AWARENESS_CONTEXT previous = handle != nullptr ? GUI::SwitchThreadToWindowDpiContext(handle) : nullptr;
    FitToEditor();
    if (previous != nullptr)
        GUI::SetThreadDpiAwareness(previous);
}

// What counts is the time the thread ran or slept, not the time it waited for a CPU that the
// machine gave to others (all of the call when the statistics cannot be read). A call that
// sleeps waits on something else, which on an overloaded machine may be the X server starved
// like us; so the sleep is excused only while our own thread shows the machine evidently
// overloaded: it waited for a CPU at least as long as it ran (two runnable threads a CPU or
// more) and for a tenth of the call at least (more than the blip of one wake-up). Then the
// time on a CPU alone counts, so a spinning call is still caught.
unsigned CPluginEditorWindow::CountedIdleMs(unsigned wallMs, const SThreadTimes& before, const SThreadTimes& after)
{
    if (!before.known || !after.known || after.onCpuNs < before.onCpuNs || after.waitedNs < before.waitedNs)
        return wallMs;
    const uint64_t onCpuMs = (after.onCpuNs - before.onCpuNs) / 1000000;
    const uint64_t waitedMs = (after.waitedNs - before.waitedNs) / 1000000;
    if (waitedMs >= onCpuMs && waitedMs * 10 >= wallMs)
        return static_cast<unsigned>(std::min<uint64_t>(onCpuMs, wallMs));
    return wallMs - static_cast<unsigned>(std::min<uint64_t>(waitedMs, wallMs));
}

void CPluginEditorWindow::OnIdleTimer()
{
    if (editor == nullptr)
        return;
    // The statistics are read around the clock, so the waiting they count covers the call.
    const SThreadTimes before = ReadThreadTimes();
    const DWORD start = GetTickCount();
    editor->Idle();
    const DWORD wallMs = GetTickCount() - start;
    if (editor != nullptr && CountedIdleMs(wallMs, before, ReadThreadTimes()) > idleHangLimitMs)
        AbandonEditor("hung in its idle call");
}

void CPluginEditorWindow::AbandonEditor(const char* what)
{
    if (editor == nullptr)
        return;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Editor of %s %s: closed", name.c_str(), what);
    // The timer stops; its command may be the caller, so it stays until the window goes.
    if (events.idleTimer)
        GetTimerProvider().RemoveTimer(events.idleTimer.get(), false);
    Plugin::IPluginEditor* failed = editor;
    editor = nullptr;
    failed->GetSizeChangedEvent().RemoveListener(sizeListener);
    failed->Close();
}

void CPluginEditorWindow::DispatchEvent(GUI::INativeEvent& event)
{
    switch (event.GetMessage())
    {
    case WM_DPICHANGED:
    {
        DefWindowProc(event);
        if (resizeDepth > 0)
            return;
        ++resizeDepth;
        if (const auto* suggested = reinterpret_cast<const RECT*>(event.GetLParam()); suggested && handle)
            SetWindowPos(handle, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (handle != nullptr && editor != nullptr)
        {
            const Core::C2DSize wanted = editor->GetSize();
            if (wanted.width > 0 && wanted.height > 0)
                SetClientSize(wanted.width, wanted.height, LOWORD(event.GetWParam()));
        }
        --resizeDepth;
        return;
    }
    case WM_PARENTNOTIFY:
        if (LOWORD(event.GetWParam()) == WM_DESTROY)
            AbandonEditor("destroyed its window");
        CFrameWindow::DispatchEvent(event);
        return;
    case WM_MOVE:
        if (resizeDepth == 0)
            FitToEditor();
        CFrameWindow::DispatchEvent(event);
        return;
    default: CFrameWindow::DispatchEvent(event); return;
    }
}

bool CPluginEditorWindow::CWindowEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    // An editor that fails to open leaves the window created but empty: the creation goes on.
    if (window.editor != nullptr && window.editor->Open(window.handle))
        window.FitToEditor();
    StopIdleTimer();
    idleTimer = std::make_unique<Core::TCommand<CPluginEditorWindow>>(&window, &CPluginEditorWindow::OnIdleTimer);
    window.GetTimerProvider().AddTimer(IdlePeriodMs, idleTimer.get());
    return true;
}

void CPluginEditorWindow::CWindowEvents::OnDestroy(const GUI::IEvent& event)
{
    if (window.editor != nullptr)
        window.editor->Close();
    StopIdleTimer();
    CWidgetEventsTarget::OnDestroy(event);
}

void CPluginEditorWindow::CWindowEvents::StopIdleTimer()
{
    if (!idleTimer)
        return;
    window.GetTimerProvider().RemoveTimer(idleTimer.get(), false);
    idleTimer.reset();
}

bool CPluginEditorWindow::CWindowKeyEvents::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    return ownerWidget != nullptr || CKeyboardTarget::AcceptsKeyEvent(event);
}

void CPluginEditorWindow::CWindowKeyEvents::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (ownerWidget == nullptr)
        CKeyboardTarget::OnKeyDown(event);
    else
        Forward(event, keyDownDepth);
}

void CPluginEditorWindow::CWindowKeyEvents::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (ownerWidget == nullptr)
        CKeyboardTarget::OnKeyUp(event);
    else
        Forward(event, keyUpDepth);
}

void CPluginEditorWindow::CWindowKeyEvents::Forward(const GUI::IKeyEvent& event, int& depth)
{
    GUI::INativeEvent* native = event.GetNativeEvent();
    if (native == nullptr || depth >= 2)
        return;
    GUI::CWin32NativeEvent message(native->GetNativeHandle(), native->GetMessage(), native->GetWParam(),
                                   native->GetLParam());
    ++depth;
    ownerWidget->SendNativeEvent(message);
    --depth;
    native->SetResult(message.GetResult());
}

} // namespace Velmo::Audio::PluginHost
