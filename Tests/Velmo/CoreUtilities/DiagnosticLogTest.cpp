/*
 * Checks the process-wide diagnostic log by pointing it at a memory log and reading back the
 * entries. The fixture installs its log before each test and detaches it afterwards, so a test
 * only has to cause messages. The tests cover a message raised by the XML parser, formatting and
 * truncation, and the folding of repeated lines into a count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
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
    // Runs before the fixture's members are destroyed, so the process never keeps a pointer to a
    // dead log.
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
    // Well over the limit: 3000 characters come out as 1023.
    std::string longText(3000, 'x');
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", longText.c_str());

    ASSERT_EQ(log.GetEntries().size(), 2u);
    EXPECT_STREQ(log.GetEntries()[0].text.GetCString(), "value 2.5");
    EXPECT_EQ(log.GetEntries()[0].type, Core::IMessageLog::MessageWarning);
    EXPECT_EQ(std::strlen(log.GetEntries()[1].text.GetCString()), 1023u);
}

// A line logged again and again goes out three times, then as one count, which goes out when
// another line is logged (or when the log is replaced); lines that differ all go out.
TEST_F(DiagnosticLogTest, RepeatedLinesAreCountedNotRepeated)
{
    // Every pass formats to the same text, so three lines go out and the other 4093 are held back
    // as a count. That count appears when "row 0 refused" arrives.
    for (int row = 0; row < 4096; ++row)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "row of %d entries refused", 5);
    for (int row = 0; row < 4; ++row)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "row %d refused", row);
    // Three of the five go out and two stay pending, so the list compared below ends without a
    // count line.
    for (int i = 0; i < 5; ++i)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s", "again");

    std::vector<std::string> lines;
    for (const auto& entry : log.GetEntries())
        lines.emplace_back(entry.text.GetCString());
    const std::vector<std::string> expected = {
        "row of 5 entries refused",
        "row of 5 entries refused",
        "row of 5 entries refused",
        "The line \"row of 5 entries refused\" came 4093 more times",
        "row 0 refused",
        "row 1 refused",
        "row 2 refused",
        "row 3 refused",
        "again",
        "again",
        "again",
    };
    EXPECT_EQ(lines, expected);

    CoreUtilities::CMemMessageLog next;
    // Replacing the log sends the pending count to the old one, with the type of the repeated
    // line, which is why log grows by one entry and next stays empty.
    CoreUtilities::SetDiagnosticLog(&next);
    ASSERT_EQ(log.GetEntries().size(), expected.size() + 1);
    EXPECT_STREQ(log.GetEntries().back().text.GetCString(), "The line \"again\" came 2 more times");
    EXPECT_EQ(log.GetEntries().back().type, Core::IMessageLog::MessageWarning);
    // The new log starts afresh.
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s", "again");
    ASSERT_EQ(next.GetEntries().size(), 1u);
    // Puts the fixture's log back before next goes out of scope, as the process would otherwise
    // hold a pointer to a destroyed local.
    CoreUtilities::SetDiagnosticLog(&log);
}
