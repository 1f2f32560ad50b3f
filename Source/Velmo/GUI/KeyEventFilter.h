#pragma once

namespace Velmo::GUI
{
class IKeyEvent;

// Decides which key events a listener gets.
class IKeyEventFilter
{
public:
    // True when the event passes.
    virtual bool Filter(const IKeyEvent& event) = 0;
    virtual ~IKeyEventFilter() = default;
};

} // namespace Velmo::GUI
