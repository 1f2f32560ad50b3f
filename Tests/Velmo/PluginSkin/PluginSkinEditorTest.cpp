// The skin editor binds a skin GUI to a plug-in through a temporary GUI record.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Velmo/Audio/Plugin/PluginSkinEditor.h"
#include "Support/FakePluginGUI.h"
#include "Velmo/PluginHost/FakeAudioPlugin.h"

namespace PluginSkinTest
{
namespace
{

using namespace Velmo;

// What the GUI saw of each record at its connect call (the record is gone afterwards).
struct SConnect
{
    bool connected = false;
    const Audio::DSP::IConstFilterProductInfo* productInfo = nullptr;
    const Audio::DSP::IProcessInfo* processInfo = nullptr;
    const Audio::Plugin::IPluginGUIConnections::InputParams* inputParams = nullptr;
    bool otherEntriesEmpty = true;
};

// Records what the editor asks of it; may be told to throw from SetScaleFactor.
class CFakeSkinGUI : public Tests::CFakePluginGUI
{
public:
    // The constructor and destructor keep static counts because the editor makes and destroys the
    // GUI itself. A test has no other way to reach the instance or to check it after it is gone.
    CFakeSkinGUI()
    {
        ++alive;
        last = this;
    }
    ~CFakeSkinGUI() override
    {
        --alive;
        // Judged by the last Connect call: a final null call, or no call at all, gives false. The
        // result is static so that it can be read after the object is destroyed.
        connectedWhenDestroyed = !connects.empty() && connects.back().connected;
    }

    void Connect(Audio::Plugin::IPluginGUIConnections* connections) override
    {
        CFakePluginGUI::Connect(connections);
        SConnect seen;
        if (connections != nullptr)
        {
            seen.connected = true;
            seen.productInfo = connections->GetProductInfo();
            seen.processInfo = connections->GetProcessInfo();
            seen.inputParams = connections->GetInputParams();
            // Checked during the call, like the pointers above. The flag keeps its default of true
            // for a null connect, so it says something only when connected is true.
            seen.otherEntriesEmpty = connections->GetMIDIController() == nullptr &&
                                     connections->GetOutputParams() == nullptr &&
                                     connections->GetSampleRateValue() == nullptr;
        }
        // A null connect is stored too, so the vector is the full sequence of connects and
        // disconnects.
        connects.push_back(seen);
    }
    bool SetScaleFactor(double factor) override
    {
        // Thrown before the base class runs, so the scale factor is not stored on this path.
        if (throwOnScale)
            throw std::runtime_error("scale");
        return CFakePluginGUI::SetScaleFactor(factor);
    }

    void SetPollSources(bool poll) { pollSources = poll; }
    void SetGenericEditorVariables(bool on) { genericEditorVariables = on; }
    // A null path is stored as an empty string, since a std::string must not be assigned from a
    // null pointer.
    void SetSkinFile(const char* path) { skinFile = path != nullptr ? path : ""; }

    std::vector<SConnect> connects;
    bool pollSources = false;
    bool genericEditorVariables = false;
    std::string skinFile;
    static inline int alive = 0;
    static inline bool throwOnScale = false;
    // Points to the newest GUI and is not reset on destruction, so read it only while the editor
    // that made that GUI is alive.
    static inline CFakeSkinGUI* last = nullptr;
    static inline bool connectedWhenDestroyed = false;
};

using CEditor = Audio::Plugin::TPluginSkinEditor<CFakeSkinGUI>;

TEST(PluginSkinEditor, ConnectsOncePerNewPluginThroughAFreshRecord)
{
    Tests::CFakeAudioPlugin first, second;
    CEditor editor(&first, 1.5);
    CFakeSkinGUI& gui = *CFakeSkinGUI::last;
    EXPECT_TRUE(gui.pollSources);
    EXPECT_TRUE(gui.genericEditorVariables);
    EXPECT_DOUBLE_EQ(gui.scaleFactor, 1.5);
    ASSERT_EQ(gui.connects.size(), 1u);
    // This reference points into the vector, and a later connect may reallocate it. It must not be
    // used after the next SetPlugin call that connects or disconnects.
    const SConnect& seen = gui.connects[0];
    EXPECT_TRUE(seen.connected);
    EXPECT_EQ(seen.productInfo, &first.GetProductInfo());
    EXPECT_EQ(seen.processInfo, &first.processor.GetProcessInfo());
    EXPECT_EQ(seen.inputParams, &first.processor.GetParams());
    EXPECT_TRUE(seen.otherEntriesEmpty);

    // The same plug-in again: nothing.
    editor.SetPlugin(&first);
    EXPECT_EQ(gui.connects.size(), 1u);
    // Null disconnects; a plug-in again connects with a record of its own.
    editor.SetPlugin(nullptr);
    // The repeated null must add nothing. The three entries expected below are the first plug-in,
    // one disconnect and the second plug-in.
    editor.SetPlugin(nullptr);
    editor.SetPlugin(&second);
    ASSERT_EQ(gui.connects.size(), 3u);
    EXPECT_FALSE(gui.connects[1].connected);
    EXPECT_EQ(gui.connects[2].productInfo, &second.GetProductInfo());

    editor.SetSkinFile("/skins/a.xml");
    EXPECT_EQ(gui.skinFile, "/skins/a.xml");
    // The editor the host opens forwards to the skin GUI.
    EXPECT_TRUE(editor.GetEditor().SetScaleFactor(2.0));
    EXPECT_DOUBLE_EQ(gui.scaleFactor, 2.0);
}

TEST(PluginSkinEditor, ANullPluginLeavesTheGUIUnconnectedAndDestructionDisconnects)
{
    const int before = CFakeSkinGUI::alive;
    Tests::CFakeAudioPlugin plugin;
    {
        CEditor editor(nullptr, 1.0);
        CFakeSkinGUI& gui = *CFakeSkinGUI::last;
        // Starting without a plug-in means no Connect call at all, not a call with null, which
        // would have left an entry here.
        EXPECT_TRUE(gui.connects.empty());
        editor.SetPlugin(&plugin);
        ASSERT_EQ(gui.connects.size(), 1u);
    }
    // The last entry seen inside the block was a connected one, so false here proves that the
    // editor sent a null connect before it destroyed the GUI.
    EXPECT_FALSE(CFakeSkinGUI::connectedWhenDestroyed);
    EXPECT_EQ(CFakeSkinGUI::alive, before);
}

TEST(PluginSkinEditor, AThrowingConstructionStepDestroysTheGUIAgain)
{
    const int before = CFakeSkinGUI::alive;
    // The switch has to be static because the GUI is created and scaled inside the editor's
    // constructor, before a test could touch the instance.
    CFakeSkinGUI::throwOnScale = true;
    EXPECT_THROW(CEditor(nullptr, 1.0), std::runtime_error);
    // Reset at once, as the flag would otherwise make editors built by later tests throw too.
    CFakeSkinGUI::throwOnScale = false;
    EXPECT_EQ(CFakeSkinGUI::alive, before);
}

} // namespace
} // namespace PluginSkinTest
