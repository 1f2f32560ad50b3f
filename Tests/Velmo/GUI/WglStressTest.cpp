#include "Platform/OpenGL/Wgl.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FakeGLDeviceContexts.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WglStressTestLocal
{

namespace
{

using namespace Velmo::Win32;
using Velmo::Test::CFakeDeviceContexts;

// Threads render and swap their own contexts at the same time, while each also tries to take a
// context that another thread may hold: a context is current on one thread at most, a refused
// binding leaves nothing current, and every DC ends with its own thread's colour.
TEST(WglStressTest, ThreadsRenderTheirOwnContextsConcurrently)
{
    if (!IsOpenGLAvailable())
        GTEST_SKIP() << GetOpenGLUnavailableReason();
    CFakeDeviceContexts dcs;
    SetGLDeviceContexts(&dcs);
    constexpr int kThreads = 3;
    constexpr int kFrames = 15;
    HDC dc[kThreads];
    HGLRC context[kThreads];
    PIXELFORMATDESCRIPTOR pfd{};
    for (int i = 0; i < kThreads; ++i)
    {
        dc[i] = dcs.Add(16 + i, 8);
        ASSERT_TRUE(SetPixelFormat(dc[i], 1, &pfd));
        context[i] = wglCreateContext(dc[i]);
        ASSERT_NE(nullptr, context[i]);
    }

    std::atomic<int> failures{0};
    std::atomic<int> stolen{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int frame = 0; frame < kFrames; ++frame)
            {
                // Someone else's context: taken only while nobody holds it.
                const int other = (i + 1) % kThreads;
                if (wglMakeCurrent(dc[other], context[other]))
                {
                    ++stolen;
                    wglMakeCurrent(nullptr, nullptr);
                }
                else if (wglGetCurrentContext() != nullptr)
                {
                    ++failures;
                }
                // The own context, retried while another thread borrows it (which a busy
                // machine may preempt for a while).
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                bool bound = false;
                while (!(bound = wglMakeCurrent(dc[i], context[i])) && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                if (!bound)
                {
                    ++failures;
                    continue;
                }
                glClearColor(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                if (!SwapBuffers(dc[i]))
                    ++failures;
                wglMakeCurrent(nullptr, nullptr);
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(0, failures.load());
    const uint32_t colours[kThreads] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(colours[i], dcs.Pixel(dc[i], 3, 3)) << "thread " << i;
        EXPECT_TRUE(wglDeleteContext(context[i]));
    }
    SetGLDeviceContexts(nullptr);
}

} // namespace

} // namespace WglStressTestLocal
