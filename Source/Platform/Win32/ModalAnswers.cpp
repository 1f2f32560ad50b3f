#include "Platform/Win32/ModalAnswers.h"

#include "Platform/Win32/WindowPresenter.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace Velmo::Win32
{
namespace
{
std::mutex answererLock;
std::shared_ptr<Testing::ModalAnswerer> answerer;
std::atomic<ModalLogSink> logSink{nullptr};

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

bool IsUserInFront()
{
    {
        std::lock_guard<std::mutex> lock(answererLock);
        if (answerer && *answerer)
            return false;
    }
    return GetWindowPresenter() != nullptr;
}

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
    if (request.kind == ModalKind::Window && GetWindowPresenter())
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

bool RunThreadMessages()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

ModalAnswer AskModalAnswerUntilSettled(const ModalRequest& request)
{
    for (;;)
    {
        ModalAnswer answer = AskModalAnswer(request);
        if (answer.action != ModalAnswer::Action::Wait)
            return answer;
        WaitMessage();
        if (!RunThreadMessages())
            return ModalAnswer{};
    }
}

ModalWindowEnd RunModalWindow(HWND window, const std::string& title, const std::function<bool()>& running)
{
    while (running())
    {
        MSG msg{};
        while (running() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return ModalWindowEnd::Quit;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!running())
            break;
        ModalRequest request;
        request.kind = ModalKind::Window;
        request.window = window;
        request.text = title;
        if (AskModalAnswer(request).action != ModalAnswer::Action::Wait)
            return ModalWindowEnd::Dismissed;
        if (running())
            WaitMessage();
    }
    return ModalWindowEnd::Finished;
}

namespace Testing
{
void SetModalAnswerer(ModalAnswerer newAnswerer)
{
    auto next = newAnswerer ? std::make_shared<ModalAnswerer>(std::move(newAnswerer)) : nullptr;
    std::lock_guard<std::mutex> lock(answererLock);
    answerer = std::move(next);
}
} // namespace Testing
} // namespace Velmo::Win32
