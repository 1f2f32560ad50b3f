#include <gtest/gtest.h>

#include <string>
#include <cstring>

#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/Serialization/XmlDataObject.h"

using namespace Velmo;

namespace
{
// Routes diagnostics into a memory log for the test's lifetime.
class DiagnosticLogTest : public ::testing::Test
{
protected:
    void SetUp() override { CoreUtilities::SetDiagnosticLog(&log); }
    void TearDown() override { CoreUtilities::SetDiagnosticLog(nullptr); }

    CoreUtilities::CMemMessageLog log;
};
} // namespace

TEST_F(DiagnosticLogTest, RefusedInputReachesTheLogSetForTheProcess)
{
    Serialization::CXmlDataObject document("Preset", 0);
    const char text[] = "<Preset><unclosed></Preset>";
    EXPECT_FALSE(document.Parse(text, std::strlen(text)));

    ASSERT_EQ(log.CountMessagesOfType(Core::IMessageLog::MessageError), 1u);
    EXPECT_NE(std::strstr(log.GetEntries()[0].text.GetCString(), "XML text refused"), nullptr);
}

TEST_F(DiagnosticLogTest, LinesAreFormattedAndCut)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "value %.1f", 2.5);
    std::string longText(3000, 'x');
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", longText.c_str());

    ASSERT_EQ(log.GetEntries().size(), 2u);
    EXPECT_STREQ(log.GetEntries()[0].text.GetCString(), "value 2.5");
    EXPECT_EQ(log.GetEntries()[0].type, Core::IMessageLog::MessageWarning);
    EXPECT_EQ(std::strlen(log.GetEntries()[1].text.GetCString()), 1023u);
}
