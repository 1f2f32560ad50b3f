#pragma once

// The drawing surface that script drawing code paints on at the moment. Whoever runs such
// code (the script canvas) sets its surface before the call and puts the previous value
// back afterwards; script objects made during the call (Ve::Graphics contexts and the
// patterns they made) watch the call and let go of the surface when it ends, so a handle
// a script keeps can never reach a surface that is gone.
//
// The value belongs to the thread that paints (kept per thread, so a script thread never
// sees the GUI thread's surface); no lock.

namespace Velmo::Graphics
{
class IDrawSurface;

// The current drawing surface (not owned), or null outside a drawing call.
IDrawSurface* GetCurrentDrawSurface();
// Makes `surface` current and returns the previous one. Putting back the surface that was
// current before the running call ends that call; null ends every call.
IDrawSurface* SetCurrentDrawSurface(IDrawSurface* surface);

// Told once when the drawing call it watches ends.
class IDrawCallObserver
{
public:
    virtual void OnDrawCallEnded() = 0;

protected:
    ~IDrawCallObserver() = default;
};

// Watches the running drawing call; false (nothing watched) when no call runs.
bool WatchCurrentDrawCall(IDrawCallObserver* observer);
// Stops watching (any call); harmless when not watching.
void UnwatchDrawCall(IDrawCallObserver* observer);

} // namespace Velmo::Graphics
