#pragma once

#include "Platform/Win32/Win32.h"

// Test controls of the in-process window system.
namespace Velmo::Win32::Testing
{
// Switches GetTickCount and the timers to a clock that moves only through
// AdvanceVirtualClock (starting from the current tick count), or back to the
// real clock. Switch before setting timers: due times are kept in the clock
// that was in use when they were set.
void SetVirtualClock(bool enabled);
// Moves the virtual clock on and wakes every thread waiting in GetMessageW so
// that timers now due are delivered.
void AdvanceVirtualClock(DWORD milliseconds);
// Posted messages waiting in a thread's queue (0 for a thread without one).
int GetPostedMessageCount(DWORD threadId);
// Messages sent by other threads that a thread has not taken yet.
int GetSentMessageCount(DWORD threadId);
} // namespace Velmo::Win32::Testing
