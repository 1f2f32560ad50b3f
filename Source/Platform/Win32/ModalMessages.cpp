#include "Platform/Win32/ModalMessages.h"

namespace Velmo::Win32
{
ModalMessage NextModalMessage(MSG& msg, const std::function<bool()>& running, const std::function<bool()>& idle)
{
    for (;;)
    {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message != WM_QUIT)
                return ModalMessage::Taken;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return ModalMessage::Quit;
        }
        if (!running())
            return ModalMessage::Stopped;
        if (idle && !idle())
            return ModalMessage::Dismissed;
        // The answer itself may have ended the element.
        if (!running())
            return ModalMessage::Stopped;
        WaitMessage();
        if (!running())
            return ModalMessage::Stopped;
    }
}
} // namespace Velmo::Win32
