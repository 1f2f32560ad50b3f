#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/PluginObject/PluginObjectTestSupport.h"

namespace PluginObjectTest
{
namespace
{

// A plug-in GUI that records the calls it gets.
class CFakeGUI : public Audio::Plugin::IPluginGUI
{
public:
    void Connect(Audio::Plugin::IPluginGUIConnections* record) override { connected = record != nullptr; }
    bool Open(Win32::HWND parent) override
    {
        calls.push_back("open");
        return openResult;
    }
    void Close() override { calls.push_back("close"); }
    bool SetScaleFactor(double factor) override
    {
        scale = factor;
        return true;
    }
    void Show(bool show) override { calls.push_back(show ? "show" : "hide"); }
    Core::C2DSize GetSize() const override { return Core::C2DSize(640, 480); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    Core::IEventProvider& GetStateChangedEvent() override { return stateChanged; }
    void BeginStateLoad() override {}
    void EndStateLoad() override {}
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    std::vector<std::string> calls;
    bool openResult = true;
    bool connected = false;
    double scale = 1.0;
    Core::CEventProvider sizeChanged;
    Core::CEventProvider stateChanged;
};

TEST(PluginEditor, TheEditorExistsWithAGUIAndForwardsToIt)
{
    Velmo::Tests::CTestStaticSettings settings;
    Audio::Plugin::CAudioPluginConfiguration configuration;
    configuration.dspCore = new CFakeDSPCore();
    auto* gui = new CFakeGUI();
    configuration.pluginGUI = gui;
    CAudioPluginFromCore plugin(new CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
    EXPECT_TRUE(gui->connected);
    Audio::Plugin::IPluginEditor* editor = plugin.GetEditor();
    ASSERT_NE(editor, nullptr);

    // Opening shows the GUI; the result is the GUI's own.
    gui->openResult = false;
    EXPECT_FALSE(editor->Open(nullptr));
    EXPECT_EQ(gui->calls, (std::vector<std::string>{"open", "show"}));
    editor->Close();
    EXPECT_EQ(gui->calls.back(), "close");
    EXPECT_TRUE(editor->SetScaleFactor(1.5));
    EXPECT_EQ(gui->scale, 1.5);
    EXPECT_EQ(editor->GetSize(), Core::C2DSize(640, 480));
    EXPECT_EQ(&editor->GetSizeChangedEvent(), &gui->sizeChanged);
    editor->Idle();
    EXPECT_EQ(gui->calls.size(), 3u);
}

} // namespace
} // namespace PluginObjectTest
