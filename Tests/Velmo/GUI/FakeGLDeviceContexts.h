#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/OpenGL/Wgl.h"

namespace Velmo::Test
{

using Velmo::Win32::HDC;

// Device contexts of the test: a pixel size and the last frame presented. Two DCs may share an
// owner, as two DCs of one window do. The layer may call it from several threads; tests read
// `targets` once those threads are done.
class CFakeDeviceContexts : public Velmo::Win32::IGLDeviceContexts
{
public:
    struct Target
    {
        int width = 0;
        int height = 0;
        const void* owner = nullptr;
        std::vector<uint32_t> pixels;
        int presents = 0;
    };

    CFakeDeviceContexts() = default;
    CFakeDeviceContexts(const CFakeDeviceContexts&) = delete;
    CFakeDeviceContexts& operator=(const CFakeDeviceContexts&) = delete;
    ~CFakeDeviceContexts() override
    {
        for (const auto& entry : targets)
            Velmo::Win32::ForgetPixelFormat(entry.second.owner);
    }

    HDC Add(int width, int height, const void* owner = nullptr)
    {
        std::lock_guard<std::mutex> guard(lock);
        HDC dc = reinterpret_cast<HDC>(next++);
        Target& target = targets[dc];
        target.width = width;
        target.height = height;
        target.owner = owner != nullptr ? owner : dc;
        return dc;
    }

    bool GetSize(HDC dc, int& width, int& height) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = targets.find(dc);
        if (found == targets.end())
            return false;
        width = found->second.width;
        height = found->second.height;
        return true;
    }
    const void* GetOwner(HDC dc) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = targets.find(dc);
        return found != targets.end() ? found->second.owner : dc;
    }
    bool Present(HDC dc, const uint32_t* pixels, int width, int height) override
    {
        std::lock_guard<std::mutex> guard(lock);
        Target& target = targets[dc];
        target.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
        ++target.presents;
        return true;
    }

    uint32_t Pixel(HDC dc, int x, int y) { return targets[dc].pixels[std::size_t(y) * std::size_t(targets[dc].width) + std::size_t(x)]; }

    std::map<HDC, Target> targets;

private:
    std::mutex lock;
    uintptr_t next = 0x1000;
};

// A context of `format` on a new DC of the fake set, current while the object lives. Ok() is
// false when OpenGL is unavailable or the set is not installed.
class CCurrentGLContext
{
public:
    CCurrentGLContext(CFakeDeviceContexts& dcs, int width, int height, int format = 1) : dc(dcs.Add(width, height))
    {
        Velmo::Win32::PIXELFORMATDESCRIPTOR pfd{};
        if (Velmo::Win32::SetPixelFormat(dc, format, &pfd))
            context = Velmo::Win32::wglCreateContext(dc);
        ok = context != nullptr && Velmo::Win32::wglMakeCurrent(dc, context);
    }
    ~CCurrentGLContext()
    {
        Velmo::Win32::wglMakeCurrent(nullptr, nullptr);
        if (context != nullptr)
            Velmo::Win32::wglDeleteContext(context);
    }
    CCurrentGLContext(const CCurrentGLContext&) = delete;
    CCurrentGLContext& operator=(const CCurrentGLContext&) = delete;

    bool Ok() const { return ok; }
    // Hands the frame drawn so far to the DC.
    bool Present() { return Velmo::Win32::SwapBuffers(dc) != 0; }

    HDC dc;
    Velmo::Win32::HGLRC context = nullptr;

private:
    bool ok = false;
};

} // namespace Velmo::Test
