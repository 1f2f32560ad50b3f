// The VST 2 and VST 3 editor adapters over the test modules. A stand-in presenter gives the
// windows a native window id, so no display is needed.
#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3EditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3RunLoop.h"
#include "Velmo/Core/Command.h"
#include "VST2TestModules.h"
#include "VST3TestModules.h"

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;
using Platform::VST2::audioMasterCanDo;
using Platform::VST2::audioMasterSizeWindow;

constexpr std::uintptr_t NativeWindow = 0x4A0001;

class CNativeWindows : public IWindowPresenter
{
public:
    void WindowChanged(HWND) override {}
    void WindowDestroyed(HWND) override {}
    void WindowPainted(HWND) override {}
    std::uintptr_t GetNativeWindow(HWND) override { return NativeWindow; }
};

// Counts notifications of an event.
class CCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

class EditorHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"VelmoEditorHostTest";
        RegisterClassExW(&windowClass);
        parent = CreateWindowExW(0, u"VelmoEditorHostTest", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300,
                                 CreateWindowExW(0, u"VelmoEditorHostTest", u"", WS_POPUP, 0, 0, 400, 300, nullptr,
                                                 nullptr, nullptr, nullptr),
                                 nullptr, nullptr, nullptr);
        SetWindowPresenter(&presenter);
    }
    void TearDown() override
    {
        SetWindowPresenter(nullptr);
        DestroyWindow(GetAncestor(parent, GA_ROOT));
    }

    CNativeWindows presenter;
    HWND parent = nullptr;
};

TEST_F(EditorHost, VST2EditorOpensInTheNativeWindowIdlesAndFollowsItsSize)
{
    CVST2TestModule module("VST2TestEditor");
    auto set = module.Symbol<void (*)(int, int)>("VST2TestSetEditorSize");
    auto idles = module.Symbol<int (*)()>("VST2TestEditIdleCount");
    set(300, 200);
    auto adapter = Audio::VSTHost::LoadVSTPlugin(VST2ModulePath("VST2TestEditor").c_str(), 0);
    ASSERT_TRUE(adapter);
    auto* editor = adapter->GetVSTEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(adapter->GetEditor(), editor);
    CCounter changes;
    editor->GetSizeChangedEvent().AddListener(changes);

    ASSERT_TRUE(editor->Open(parent));
    EXPECT_EQ(module.Lines("editor window 4a0001").size(), 1u);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(300, 200));
    EXPECT_EQ(changes.count, 1);

    // Without "sizeWindow" every idle asks for the rectangle.
    set(500, 250);
    const int before = idles();
    editor->Idle();
    EXPECT_EQ(idles(), before + 1);
    EXPECT_EQ(module.Lines("op 53 ").size(), 1u);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(500, 250));
    EXPECT_EQ(changes.count, 2);

    // Once the plug-in says it sizes its window, only its requests count.
    EXPECT_EQ(module.CallHost(audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow")), 1);
    EXPECT_FALSE(editor->PollsSizeOnIdle());
    set(100, 100);
    editor->Idle();
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(500, 250));
    EXPECT_EQ(module.CallHost(audioMasterSizeWindow, 640, 480), 1);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(640, 480));
    EXPECT_EQ(module.CallHost(audioMasterSizeWindow, 640, 480), 1);
    EXPECT_EQ(changes.count, 3);

    editor->Close();
    EXPECT_EQ(module.Lines("op 15 ").size(), 1u);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(0, 0));
    EXPECT_EQ(changes.count, 4);
    editor->Close();
    EXPECT_EQ(module.Lines("op 15 ").size(), 1u);
    EXPECT_EQ(changes.count, 4);

    // Open while open closes first; the adapter closes the editor before the effect.
    ASSERT_TRUE(editor->Open(parent));
    ASSERT_TRUE(editor->Open(parent));
    EXPECT_EQ(module.Lines("op 15 ").size(), 2u);
    editor->GetSizeChangedEvent().RemoveListener(changes);
    module.Clear();
    adapter.reset();
    const std::vector<std::string> lines = module.Lines("op 1");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("op 15 ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("op 1 ", 0), 0u);
}

TEST_F(EditorHost, VST2EditorNeedsANativeWindowAndKeepsItsSizeWithoutRectangle)
{
    CVST2TestModule module("VST2TestEditor");
    module.Symbol<void (*)(int, int)>("VST2TestSetEditorSize")(-1, 0);
    auto adapter = Audio::VSTHost::LoadVSTPlugin(VST2ModulePath("VST2TestEditor").c_str(), 0);
    ASSERT_TRUE(adapter && adapter->GetVSTEditor());
    ASSERT_TRUE(adapter->GetVSTEditor()->Open(parent));
    EXPECT_EQ(adapter->GetVSTEditor()->GetSize(), Core::C2DSize(0, 0));
    adapter->GetVSTEditor()->Close();

    // Headless: nothing is sent to the effect.
    SetWindowPresenter(nullptr);
    module.Clear();
    EXPECT_FALSE(adapter->GetVSTEditor()->Open(parent));
    EXPECT_TRUE(module.Lines("op 14 ").empty());

    auto plain = Audio::VSTHost::LoadVSTPlugin(VST2ModulePath("VST2TestParams").c_str(), 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetEditor(), nullptr);
}

TEST_F(EditorHost, VST3EditorAttachesResizesAndServesItsRunLoop)
{
    CVST3TestModule module("VST3TestEffect");
    module.Call<void (*)(int)>("VST3TestSetView", 1);
    auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
    ASSERT_TRUE(adapter);
    Audio::VST3Host::CVST3EditorAdapter* editor = adapter->GetVST3Editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(module.Count("view.setFrame frame"), 1u);
    CCounter changes;
    editor->GetSizeChangedEvent().AddListener(changes);

    ASSERT_TRUE(editor->Open(parent));
    EXPECT_EQ(module.Count("view.attached 4a0001 X11EmbedWindowID"), 1u);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(400, 300));
    EXPECT_EQ(changes.count, 1);

    // The editor's timer and descriptor are served on this thread's message loop.
    Audio::VST3Host::CVST3RunLoop& runLoop = editor->GetRunLoop();
    EXPECT_EQ(runLoop.GetTimerCount(), 1);
    EXPECT_EQ(runLoop.GetEventHandlerCount(), 1);
    auto ticks = module.Symbol<int (*)()>("VST3TestViewTimerTicks");
    auto readable = module.Symbol<int (*)()>("VST3TestViewReadable");
    const int ticksBefore = ticks();
    ASSERT_EQ(module.Symbol<int (*)()>("VST3TestPokeView")(), 1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ticks() == ticksBefore || readable() == 0) && std::chrono::steady_clock::now() < limit)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::yield();
    }
    EXPECT_GT(ticks(), ticksBefore);
    EXPECT_EQ(readable(), 1);

    // Resize requests: a new size reaches the view once; the same size changes nothing.
    auto request = module.Symbol<int (*)(int, int)>("VST3TestRequestViewSize");
    EXPECT_EQ(request(800, 600), Steinberg::kResultOk);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(800, 600));
    EXPECT_EQ(module.Count("view.onSize 800 600"), 1u);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(request(800, 600), Steinberg::kResultOk);
    EXPECT_EQ(module.Count("view.onSize"), 1u);
    EXPECT_EQ(changes.count, 2);
    Steinberg::ViewRect rect{0, 0, 10, 10};
    EXPECT_EQ(editor->resizeView(nullptr, &rect), Steinberg::kInvalidArgument);
    EXPECT_EQ(module.Count("view.onSize"), 1u);

    editor->Close();
    EXPECT_EQ(module.Count("view.removed"), 1u);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(0, 0));
    EXPECT_EQ(changes.count, 3);
    EXPECT_EQ(runLoop.GetTimerCount(), 0);
    EXPECT_EQ(runLoop.GetEventHandlerCount(), 0);
    editor->Close();
    EXPECT_EQ(module.Count("view.removed"), 1u);
    EXPECT_EQ(changes.count, 3);
    editor->GetSizeChangedEvent().RemoveListener(changes);

    // The view is let go, frame first, before the plug-in is terminated.
    module.Clear();
    adapter.reset();
    const std::vector<std::string> lines = module.Lines();
    const auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    ASSERT_GE(at("view.setFrame null"), 0);
    EXPECT_LT(at("view.setFrame null"), at("view.deleted"));
    EXPECT_LT(at("view.deleted"), at("controller.terminate"));
}

TEST_F(EditorHost, VST3ViewsThatCannotEmbedOrRefuseTheirWindow)
{
    CVST3TestModule module("VST3TestEffect");
    // 0: no view; 2: a view for other windows only. Neither gets an editor.
    for (int mode : {0, 2})
    {
        module.Call<void (*)(int)>("VST3TestSetView", mode);
        auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetEditor(), nullptr) << mode;
    }

    // A view that refuses its window is not attached and is not removed later.
    module.Call<void (*)(int)>("VST3TestSetView", 3);
    auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
    ASSERT_TRUE(adapter && adapter->GetVST3Editor());
    EXPECT_FALSE(adapter->GetVST3Editor()->Open(parent));
    EXPECT_EQ(adapter->GetVST3Editor()->GetSize(), Core::C2DSize(0, 0));
    adapter->GetVST3Editor()->Close();
    EXPECT_EQ(module.Count("view.removed"), 0u);

    // Headless: the view is never attached.
    module.Call<void (*)(int)>("VST3TestSetView", 1);
    auto headless = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
    ASSERT_TRUE(headless && headless->GetVST3Editor());
    SetWindowPresenter(nullptr);
    module.Clear();
    EXPECT_FALSE(headless->GetVST3Editor()->Open(parent));
    EXPECT_EQ(module.Count("view.attached"), 0u);
}

// A descriptor handler that reads what is there and counts the bytes.
class CReader : public Steinberg::Linux::IEventHandler
{
public:
    Steinberg::tresult queryInterface(const Steinberg::TUID, void**) override { return Steinberg::kNoInterface; }
    Steinberg::uint32 addRef() override { return ++refs; }
    Steinberg::uint32 release() override { return --refs; }
    void onFDIsSet(Steinberg::Linux::FileDescriptor fd) override
    {
        EXPECT_EQ(GetCurrentThreadId(), thread);
        char buffer[64];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            bytes += int(got);
    }
    std::atomic<Steinberg::uint32> refs{1};
    DWORD thread = GetCurrentThreadId();
    int bytes = 0;
};

// Writers on other threads meet the run loop's watcher and the GUI thread, which keeps
// registering and unregistering a handler meanwhile; every byte is read on the GUI thread and
// every reference the loop took is given back.
TEST(VST3RunLoop, DescriptorsAreServedOnTheRegisteringThreadUnderLoad)
{
    using Steinberg::kResultOk;
    constexpr int Pipes = 3;
    constexpr int Bytes = 300;
    int fds[Pipes][2];
    CReader readers[Pipes];
    auto* runLoop = new Audio::VST3Host::CVST3RunLoop;
    for (int i = 0; i < Pipes; ++i)
    {
        ASSERT_EQ(pipe2(fds[i], O_NONBLOCK), 0);
        ASSERT_EQ(runLoop->registerEventHandler(&readers[i], fds[i][0]), kResultOk);
    }
    std::vector<std::thread> writers;
    for (int i = 0; i < Pipes; ++i)
        writers.emplace_back([&, i] {
            for (int n = 0; n < Bytes; ++n)
            {
                const char byte = 1;
                while (write(fds[i][1], &byte, 1) != 1)
                    std::this_thread::yield();
                if (n % 16 == 0)
                    std::this_thread::yield();
            }
        });
    CReader spare;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int total = 0;
    for (int round = 0; total < Pipes * Bytes && std::chrono::steady_clock::now() < limit; ++round)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (round % 2 == 0)
            runLoop->registerEventHandler(&spare, fds[0][0]);
        else
            runLoop->unregisterEventHandler(&spare);
        total = spare.bytes;
        for (const CReader& reader : readers)
            total += reader.bytes;
        std::this_thread::yield();
    }
    for (std::thread& writer : writers)
        writer.join();
    // The spare handler may have read some bytes of the first pipe.
    EXPECT_EQ(total, Pipes * Bytes);
    runLoop->release();
    for (int i = 0; i < Pipes; ++i)
    {
        EXPECT_EQ(readers[i].refs.load(), 1u);
        close(fds[i][0]);
        close(fds[i][1]);
    }
    EXPECT_EQ(spare.refs.load(), 1u);
}

// A readable descriptor whose notice cannot reach the GUI thread (its queue is full) is not
// left pending for ever: it is served once the queue drains, and watched again after that.
// Before, the descriptor stayed marked as notified and was never watched again: the
// plug-in's editor stopped drawing and taking input.
TEST(VST3RunLoop, ADescriptorWhoseNoticeIsLostIsServedAndWatchedAgain)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    CReader reader;
    auto* runLoop = new Audio::VST3Host::CVST3RunLoop;
    ASSERT_EQ(runLoop->registerEventHandler(&reader, fds[0]), Steinberg::kResultOk);
    const DWORD self = GetCurrentThreadId();
    int filled = 0;
    while (filled < 2 * kPostedMessageQuota && PostThreadMessageW(self, WM_APP + 7, 0, 0))
        ++filled;
    ASSERT_GE(filled, 1);
    const char byte = 1;
    ASSERT_EQ(write(fds[1], &byte, 1), 1);
    // The watcher sees the byte and finds no room for its notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto pumpUntil = [&](int bytes)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reader.bytes < bytes && std::chrono::steady_clock::now() < limit)
        {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return reader.bytes;
    };
    EXPECT_EQ(pumpUntil(1), 1);
    ASSERT_EQ(write(fds[1], &byte, 1), 1);
    EXPECT_EQ(pumpUntil(2), 2);
    runLoop->release();
    EXPECT_EQ(reader.refs.load(), 1u);
    close(fds[0]);
    close(fds[1]);
}

// Counts the run loop's timer calls.
class CTicker : public Steinberg::Linux::ITimerHandler
{
public:
    Steinberg::tresult queryInterface(const Steinberg::TUID, void**) override { return Steinberg::kNoInterface; }
    Steinberg::uint32 addRef() override { return ++refs; }
    Steinberg::uint32 release() override { return --refs; }
    void onTimer() override { ++ticks; }
    std::atomic<Steinberg::uint32> refs{1};
    int ticks = 0;
};

// An editor opened for the second time registers its timer again; a modal loop that takes
// timer 2 of whatever window for its own (our menus did, and killed it) must not stop it.
TEST(VST3RunLoop, APluginTimerSurvivesAModalLoopThatKillsItsOwnTimerIds)
{
    auto* runLoop = new Audio::VST3Host::CVST3RunLoop;
    CTicker ticker;
    for (int opened = 0; opened < 3; ++opened)
    {
        ASSERT_EQ(runLoop->registerTimer(&ticker, 5), Steinberg::kResultOk);
        if (opened < 2)
            runLoop->unregisterTimer(&ticker);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            // The loop's own timers have small ids: it kills what it takes for them.
            if (message.message == WM_TIMER && message.wParam <= 16)
                KillTimer(message.hwnd, message.wParam);
            else
                DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(ticker.ticks, 5);
    runLoop->release();
    EXPECT_EQ(ticker.refs.load(), 1u);
}

} // namespace
} // namespace Velmo::Tests
