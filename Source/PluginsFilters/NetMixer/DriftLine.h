#pragma once

// Where a clock stands against the precise clock over time, for the drift between a sender
// and a reader: events of the clock (a frame's arrival at its stream position, a read at the
// position it plays) give (position, precise time − position). Late events (a jittered or
// held frame, a late wake-up) only ever raise the value, so each window of events gives its
// least value, and a weighted least-squares line through those gives the clock's rate against
// the precise clock: its slope. Older points weigh less, over about as long as the line has
// run (up to 40 s of positions). The line is carried across jumps of the clock (a sender that
// skipped audio, a host that dropped a period): each stretch between them has its own offset
// and all share the slope. A point further off the line than its scatter explains is left
// out; a run of them is a jump nobody announced and starts a new stretch.
//
// One thread at a time; no allocation.

#include <cmath>

namespace Velmo::Audio::IO::TCPIO
{

class CDriftLine
{
public:
    explicit CDriftLine(double windowSeconds) : window(windowSeconds) {}

    void Clear();
    // The next event at `position` (seconds on the clock's own timeline) with `value` (precise
    // time − position, seconds); `jumped`: the clock may have jumped since the last event.
    void Add(double position, double value, bool jumped);
    // Value change per second of position (0 before two points): − the clock's drift against
    // the precise clock.
    double Slope() const;
    // The slope's standard error from the scatter about the line; HUGE_VAL before it is known.
    double SlopeError() const;
    // Seconds of position the line has followed since Clear.
    double Span() const { return span; }

private:
    // Adds the window's least value, `ago` seconds of position before the newest event.
    void AddPoint(double x, double ago);
    void CloseStretch(double x);

    const double window;
    // The window: its least value, the position it came at, where it began.
    double least = HUGE_VAL, leastAt = 0.0, windowStart = 0.0;
    bool started = false;
    bool jumpPending = false;
    double lastPosition = 0.0;
    double lastPoint = 0.0; // position of the fit's newest point
    double span = 0.0;
    // The current stretch's weighted sums (its newest point at t = 0, x from its origin) and
    // the centred sums and free weight of the closed ones.
    double s0 = 0.0, st = 0.0, stt = 0.0, sx = 0.0, stx = 0.0, sxx = 0.0, origin = 0.0;
    double closedTT = 0.0, closedTX = 0.0, closedXX = 0.0, closedWeight = 0.0;
    int points = 0;  // in the current stretch
    int offLine = 0; // points left out in a row
};

} // namespace Velmo::Audio::IO::TCPIO
