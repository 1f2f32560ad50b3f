/*
 * Checks that a plug-in's editor passes its calls on to the GUI from the configuration, with a
 * fake GUI that records them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/FakePluginGUI.h"
#include "Velmo/PluginObject/PluginObjectTestSupport.h"

namespace PluginObjectTest
{
namespace
{

TEST(PluginEditor, TheEditorExistsWithAGUIAndForwardsToIt)
{
    Velmo::Tests::CTestStaticSettings settings;
    Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.dspCore = new CFakeDSPCore();
    auto* gui = new Velmo::Tests::CFakePluginGUI();
    gui->size = Core::C2DSize(640, 480);
    configuration.pluginGUI = gui;
    CAudioPluginFromCore plugin(new CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
    // The connections are handed over during construction, before an editor is asked for.
    EXPECT_NE(gui->connections, nullptr);
    Audio::Plugin::IPluginEditor* editor = plugin.GetEditor();
    ASSERT_NE(editor, nullptr);

    // Opening shows the GUI; the result is the GUI's own.
    gui->openResult = false;
    EXPECT_FALSE(editor->Open(nullptr));
    EXPECT_EQ(gui->calls, (std::vector<std::string>{"open", "show"}));
    editor->Close();
    EXPECT_EQ(gui->calls.back(), "close");
    EXPECT_TRUE(editor->SetScaleFactor(1.5));
    EXPECT_EQ(gui->scaleFactor, 1.5);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(640, 480));
    // Compares addresses: listeners attach to the GUI's own event, not to a relay.
    EXPECT_EQ(&editor->GetSizeChangedEvent(), &gui->sizeChanged);
    editor->Idle();
    // Still open, show and close; Idle adds no entry.
    EXPECT_EQ(gui->calls.size(), 3u);
}

} // namespace
} // namespace PluginObjectTest
