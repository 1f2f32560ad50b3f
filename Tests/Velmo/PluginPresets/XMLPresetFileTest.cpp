/*
 * Pins what a preset entry tells about itself: a fresh one gives empty texts, the index -1 and a
 * false Load, with or without a name, while setting a path makes the name out of it.
 */
#include <gtest/gtest.h>

#include "Velmo/Audio/Plugin/XMLPresetFile.h"

namespace
{
using Velmo::Audio::Plugin::CXMLPresetFile;

TEST(XMLPresetFileTest, NewEntryHasNoNameNoIndexAndCannotLoad)
{
    CXMLPresetFile preset;
    EXPECT_STREQ(preset.GetName(), "");
    EXPECT_STREQ(preset.GetPath(), "");
    EXPECT_EQ(preset.GetIndex(), -1);
    EXPECT_FALSE(preset.Load());
    EXPECT_FALSE(preset.Load("Init"));
}

TEST(XMLPresetFileTest, NameIsTheFileNameWithoutItsLastExtension)
{
    CXMLPresetFile preset;
    preset.SetPathAndIndex(7, "/data/Presets/Bass/Deep.Sub.preset");
    EXPECT_STREQ(preset.GetName(), "Deep.Sub");
    EXPECT_STREQ(preset.GetPath(), "/data/Presets/Bass/Deep.Sub.preset");
    EXPECT_EQ(preset.GetIndex(), 7);
}
} // namespace
