/*
 * Ties a plug-in's view to a host window and keeps one record of its size. Open attaches the view
 * and Close detaches it, with the parent handle marking whether a view is attached. Size changes
 * arrive either from the plug-in through resizeView or by asking the view, and listeners are
 * notified only when the stored size really changes.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3EditorAdapter.h"

#include "Platform/VST3/VST3Module.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3RunLoop.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;

CVST3EditorAdapter::CVST3EditorAdapter(IPlugView* plugView) : runLoop(new CVST3RunLoop)
{
    view.Share(plugView);
    if (view)
        view->setFrame(this);
}

CVST3EditorAdapter::~CVST3EditorAdapter()
{
    // Close comes first, so that the view is detached while its frame and run loop still exist.
    Close();
    if (view)
    {
        // The plug-in must not reach a frame that is gone.
        view->setFrame(nullptr);
        view.Reset();
    }
    runLoop->Clear();
}

tresult CVST3EditorAdapter::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (Platform::VST3::AnswerInterface<IPlugFrame>(iid, this, obj) ||
        Platform::VST3::AnswerInterface<FUnknown>(iid, static_cast<IPlugFrame*>(this), obj))
        return kResultOk;
    // On Linux the plug-in finds the host's run loop through its frame.
    if (Platform::VST3::AnswerInterface<Linux::IRunLoop>(iid, runLoop.Get(), obj))
        return kResultOk;
    return kNoInterface;
}

tresult CVST3EditorAdapter::resizeView(IPlugView* requester, ViewRect* newSize)
{
    if (!requester || requester != view.Get() || !newSize)
        return kInvalidArgument;
    // The plug-in lays itself out under the parent window's DPI awareness. The thread's earlier
    // context is put back at the end; null means that nothing was switched.
    Win32::DPI_AWARENESS_CONTEXT previous = nullptr;
    if (parent)
        if (const Win32::DPI_AWARENESS_CONTEXT context = Win32::GetWindowDpiAwarenessContext(parent))
            previous = Win32::SetThreadDpiAwarenessContext(context);
    const int newWidth = newSize->right - newSize->left;
    const int newHeight = newSize->bottom - newSize->top;
    if (newWidth != width || newHeight != height)
    {
        // The size is stored before onSize, so a plug-in that repeats the same request from inside
        // that call does not recurse.
        width = newWidth;
        height = newHeight;
        view->onSize(newSize);
        sizeChanged.Notify();
    }
    if (previous)
        Win32::SetThreadDpiAwarenessContext(previous);
    return kResultOk;
}

bool CVST3EditorAdapter::Open(Win32::HWND parentWindow)
{
    const std::string platformType = Platform::VST3::GetVST3EditorPlatformType();
    if (!view || view->isPlatformTypeSupported(platformType.c_str()) != kResultOk)
        return false;
    Close();
    const std::uintptr_t native = Win32::GetNativeWindow(parentWindow);
    if (!native)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "VST3 editor not opened: its window has no native window (no display)");
        return false;
    }
    // Set before attaching, because the plug-in may call resizeView from inside attached(), which
    // needs the parent for its DPI context.
    parent = parentWindow;
    ReadViewSize();
    editorLibraries = std::make_unique<Platform::VST2::CNewLibrariesKept>();
    const bool attached = view->attached(reinterpret_cast<void*>(native), platformType.c_str()) == kResultOk;
    if (!attached)
    {
        // A view that refused its window is not attached: nothing to remove later.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST3 editor refused its window");
        parent = nullptr;
        runLoop->Clear();
        UpdateSize(0, 0);
        return false;
    }
    // The view may have settled on another size while attaching, so it is asked again.
    ReadViewSize();
    return true;
}

void CVST3EditorAdapter::Close()
{
    editorLibraries.reset();
    // Without a parent the view was never attached or is already detached, so removed() is not
    // called twice.
    if (parent && view)
    {
        view->removed();
        // Timers and descriptors the editor left registered end with it.
        runLoop->Clear();
    }
    parent = nullptr;
    UpdateSize(0, 0);
}

void CVST3EditorAdapter::UpdateSize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    sizeChanged.Notify();
}

void CVST3EditorAdapter::ReadViewSize()
{
    // If the view cannot tell its size, the last known one stays.
    ViewRect rect{};
    if (view->getSize(&rect) == kResultOk)
        UpdateSize(rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
