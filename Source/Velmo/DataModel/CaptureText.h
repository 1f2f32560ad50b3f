#pragma once

// An owned text value that can be captured: writing a different text tells the value's
// listeners, and a capture frames a series of writes. Not copyable; one thread.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Value.h"

namespace Velmo::DataModel
{

class CCaptureText : public Core::TValue<const char*>, public Core::CCapture
{
public:
    explicit CCaptureText(const char* text) : Core::TValue<const char*>(text) {}
};

} // namespace Velmo::DataModel
