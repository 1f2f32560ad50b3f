#include "Velmo/GUI/OpenGL/OpenGLAvailability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/OpenGL/Wgl.h"
#include "Platform/OpenGL/WglTesting.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace OpenGLAvailabilityTestLocal
{

namespace
{

using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;

class CCollectingLog : public Velmo::Core::IMessageLog
{
public:
    CCollectingLog() { Velmo::CoreUtilities::SetDiagnosticLog(this); }
    ~CCollectingLog() override { Velmo::CoreUtilities::SetDiagnosticLog(nullptr); }
    void LogMessage(int, const char* text, unsigned) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

TEST(OpenGLAvailabilityTest, WithoutADisplayNothingRendersAndTheReasonIsLoggedOnce)
{
    CCollectingLog log;
    // Another test of this process may have had the reason reported already.
    Velmo::GUI::OpenGL::Testing::ForgetOpenGLUnavailableReport();
    Testing::SimulateOpenGLUnavailable(true);
    EXPECT_FALSE(IsOpenGLAvailable());
    EXPECT_NE(std::string(), GetOpenGLUnavailableReason());
    EXPECT_FALSE(Velmo::GUI::OpenGL::CheckOpenGLAvailable());
    EXPECT_FALSE(Velmo::GUI::OpenGL::CheckOpenGLAvailable());
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_NE(std::string::npos, log.lines[0].find("OpenGL is unavailable")) << log.lines[0];

    // Every call fails instead of touching a display.
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.dwFlags = PFD_SUPPORT_OPENGL;
    HDC dc = reinterpret_cast<HDC>(uintptr_t(0x1234));
    EXPECT_EQ(0, ChoosePixelFormat(dc, &pfd));
    EXPECT_FALSE(SetPixelFormat(dc, 1, &pfd));
    EXPECT_EQ(nullptr, wglCreateContext(dc));
    EXPECT_FALSE(wglMakeCurrent(dc, nullptr));
    EXPECT_FALSE(SwapBuffers(dc));
    Testing::SimulateOpenGLUnavailable(false);
}

} // namespace

} // namespace OpenGLAvailabilityTestLocal
