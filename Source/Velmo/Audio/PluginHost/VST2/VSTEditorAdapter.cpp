/*
 * Keeps one width and height in step with the effect's own editor window. Opening and idling read
 * the effect's rectangle, requests arrive through SetSize or the pending slot, and every path ends
 * in UpdateSize, which alone changes the size and notifies the listeners.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"

#include "Platform/Win32/WindowPresenter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

bool CVSTEditorAdapter::Open(Win32::HWND parentWindow)
{
    Close();
    const std::uintptr_t native = Win32::GetNativeWindow(parentWindow);
    if (!native)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "VST editor not opened: its window has no native window (no display)");
        return false;
    }
    ReadRectangle();
    parent = parentWindow;
    editorLibraries = std::make_unique<Platform::VST2::CNewLibrariesKept>();
    effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(native), 0.f);
    // Read again because an effect may know its real size only once its editor is open; an
    // unchanged size notifies nobody.
    ReadRectangle();
    return true;
}

void CVSTEditorAdapter::Close()
{
    editorLibraries.reset();
    if (parent)
    {
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.f);
        parent = nullptr;
    }
    UpdateSize(0, 0);
}

void CVSTEditorAdapter::Idle()
{
    effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.f);
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.f);
    // The exchange takes a request and empties the slot in one step. 800 x 600 arrives as 800 in
    // the high word and 600 plus PendingBit in the low one; the bit tells a waiting 0 x 0 from an
    // empty slot.
    const std::uint64_t pending = pendingSize.exchange(0);
    if (pending & PendingBit)
        SetSize(int(std::int32_t(pending >> 32)), int(pending & (PendingBit - 1)));
    if (pollSizeOnIdle)
        ReadRectangle();
}

void CVSTEditorAdapter::SetSize(int newWidth, int newHeight)
{
    Win32::DPI_AWARENESS_CONTEXT previous = nullptr;
    if (parent)
        if (const Win32::DPI_AWARENESS_CONTEXT context = Win32::GetWindowDpiAwarenessContext(parent))
            previous = Win32::SetThreadDpiAwarenessContext(context);
    UpdateSize(newWidth, newHeight);
    if (previous)
        Win32::SetThreadDpiAwarenessContext(previous);
}

void CVSTEditorAdapter::UpdateSize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    // Stored before the event, so a listener that calls GetSize already gets the new values.
    width = newWidth;
    height = newHeight;
    sizeChanged.Notify();
}

void CVSTEditorAdapter::ReadRectangle()
{
    ERect* rect = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.f);
    if (rect)
        UpdateSize(rect->right - rect->left, rect->bottom - rect->top);
}

} // namespace Velmo::Audio::VSTHost
