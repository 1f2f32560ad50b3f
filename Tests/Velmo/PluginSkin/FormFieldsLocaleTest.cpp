// The numbers of the plug-in's dialogs (settings, MIDI Setup) are shown and read in the C
// locale whatever locale the host set for the process, so a field shown is read back as shown.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"
#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"

namespace
{

using Velmo::Audio::Plugin::CMIDISetupDialog;
using Velmo::Audio::Plugin::ReadFieldNumber;

TEST(FormFieldsLocale, FieldsShowAndReadTheSameNumbersUnderAGermanLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated (scripts/setup makes it)";
    const struct
    {
        const char* text;
        bool read;
        double value;
    } cases[] = {{"0.25", true, 0.25}, {" 16 ", true, 16.0}, {"0,25", false, 0.0}, {"17", false, 0.0}};
    for (const auto& c : cases)
    {
        double value = 0.0;
        EXPECT_EQ(ReadFieldNumber(c.text, 0.0, 16.0, value), c.read) << c.text;
        if (c.read)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // A range value without a parameter to print it: shown and read back alike.
    const std::string shown = CMIDISetupDialog::FormatValue(nullptr, 0.375);
    EXPECT_EQ(shown, "0.375");
    double read = 0.0;
    EXPECT_TRUE(CMIDISetupDialog::ReadValue(nullptr, shown, read));
    EXPECT_EQ(read, 0.375);
    std::setlocale(LC_ALL, "C");
}

} // namespace
