#include "Platform/Win32/ModalMessages.h"

namespace Velmo::Win32
{
ModalMessage NextModalMessage(MSG& msg, const std::function<bool()>& running)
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
        WaitMessage();
        if (!running())
            return ModalMessage::Stopped;
    }
}
} // namespace Velmo::Win32
