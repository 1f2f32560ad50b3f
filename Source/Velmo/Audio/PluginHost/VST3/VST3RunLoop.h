#pragma once

// The run loop a Linux VST 3 editor asks of its frame: the plug-in's timers and the file
// descriptors it watches are served on one GUI thread of the window layer (the thread that
// registered first), through a message-only window: timers are the layer's timers, and a
// watcher thread posts a message when a descriptor is readable, then waits until the handler
// ran before it watches that descriptor again. A notice that cannot be posted (a full queue)
// or never arrives is not waited for: a sweep timer serves a descriptor whose notice has
// been pending too long, so a plug-in's descriptor is never left unwatched.
//
// Timer ids start far above the small numbers modal loops and controls use for their own
// timers (a menu's hover timer is id 2).
//
// Reference counted (starts at 1). Registrations hold a reference to their handler until
// they are ended (by the plug-in, or by Clear). Register and unregister on the GUI thread.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/VST3/RefCounted.h"
#include "Platform/Win32/Win32.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

class CVST3RunLoop : public Steinberg::Linux::IRunLoop, public Platform::VST3::CRefCounted
{
public:
    static constexpr char ClassName[] = "CVST3RunLoop";

    CVST3RunLoop() = default;
    ~CVST3RunLoop() override;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }

    Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Ends every registration the plug-in left behind.
    void Clear();
    int GetTimerCount() const;
    int GetEventHandlerCount() const;

private:
    struct SWatch
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
        // Posted to the GUI thread and not handled yet: not watched meanwhile.
        bool pending = false;
        std::chrono::steady_clock::time_point pendingSince{};
        // Its handler runs (on the GUI thread): the sweep does not call it again meanwhile.
        bool handling = false;
    };
    struct STimer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Win32::UINT_PTR id;
    };

    static Win32::LRESULT WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    bool EnsureWindow();
    void StartWatcher();
    void StopWatcher();
    void Wake();
    void Watch();
    void OnTimer(Win32::UINT_PTR id);
    // Calls the handlers of `fd`; a notice the sweep already served is ignored.
    void OnReadable(int fd, bool notice);
    // Serves descriptors whose notice is pending longer than the sweep period.
    void Sweep();

    Win32::HWND window = nullptr;
    static constexpr Win32::UINT_PTR FirstTimerId = 0x7E00;
    static constexpr Win32::UINT_PTR SweepTimerId = 0x7DFF;
    static constexpr unsigned SweepPeriodMs = 250;
    Win32::UINT_PTR nextTimerId = FirstTimerId;
    bool sweeping = false;
    std::vector<STimer> timers;
    mutable std::mutex mutex; // guards watches and stopping (the watcher reads them)
    std::vector<SWatch> watches;
    bool stopping = false;
    std::thread watcher;
    int wake[2] = {-1, -1};
};

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
