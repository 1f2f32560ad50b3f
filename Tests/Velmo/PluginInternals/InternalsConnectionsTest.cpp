/*
 * Checks which change notifications leave the plug-in internals, who hears them, and that a
 * teardown silences them. A typical test builds the settings, then the internals on top of them,
 * triggers a change on the GUI, an input object or the global defaults, and reads a counter or
 * getter. Then it tears the internals down and repeats the change to see that nothing arrives. The
 * settings are declared before the internals and so outlive them. The last test uses a core of its
 * own to follow a plug-in pointer handed out through a custom property.
 */
#include <gtest/gtest.h>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"
#include "Support/FakePluginGUI.h"

namespace InternalsTest
{
namespace
{

// Counts its calls, so a test can tell one notification from none or from a duplicate.
struct CountingCommand : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

TEST(PluginInternalsConnections, TheGUIIsConnectedForwardedDisconnectedAndDeleted)
{
    Tests::CTestStaticSettings settings;
    bool destroyed = false;
    // The internals take ownership of the GUI, so the test never deletes it. The flag lives
    // outside the GUI and can still be read once the GUI is gone.
    auto* gui = new Tests::CFakePluginGUI(&destroyed);
    CAudioPluginConfiguration configuration;
    configuration.pluginGUI = gui;
    auto internals = MakeInternals(settings, {}, "AAX", configuration);
    CountingCommand listener;
    internals->GetStateChangedEvent().AddListener(listener);

    internals->Connect(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(gui->connections, &internals->GetGUIConnections());
    gui->stateChanged.Notify();
    EXPECT_EQ(listener.count, 1);

    // Teardown disconnects the GUI but leaves it alive until the internals are destroyed, which is
    // why it can still be asked to notify below.
    internals->Teardown();
    EXPECT_EQ(gui->connections, nullptr);
    gui->stateChanged.Notify();
    EXPECT_EQ(listener.count, 1);
    EXPECT_FALSE(destroyed);
    // The listener is declared after the internals and would be destroyed before them, so it
    // leaves the event while both still exist.
    internals->GetStateChangedEvent().RemoveListener(listener);
    internals.reset();
    EXPECT_TRUE(destroyed);
}

TEST(PluginInternalsConnections, StateChangesOfInputObjectsAndIOConfigAreForwarded)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputString = true;
    auto internals = MakeInternals(settings, options);
    CountingCommand listener;
    internals->GetStateChangedEvent().AddListener(listener);

    internals->GetInputStrings()[0].SetValue("other");
    EXPECT_EQ(listener.count, 1);
    // The selection starts at -1, so 0 is a real change and raises the count from 1 to 2.
    internals->GetSelectedIOConfigValue().SetValue(0);
    EXPECT_EQ(listener.count, 2);

    internals->Teardown();
    internals->GetInputStrings()[0].SetValue("after");
    // Differs from the 0 set earlier, so an unchanged count comes from the cut connection and not
    // from an equal value.
    internals->GetSelectedIOConfigValue().SetValue(1);
    EXPECT_EQ(listener.count, 2);
    internals->GetStateChangedEvent().RemoveListener(listener);
}

TEST(PluginInternalsConnections, TheStateReceiverHearsInputObjectsOnlyWhenGiven)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputString = true;
    CountingCommand receiver;
    for (bool given : {false, true})
    {
        receiver.count = 0;
        auto internals = MakeInternals(settings, options);
        internals->Connect(nullptr, nullptr, given ? &receiver : nullptr, nullptr);
        internals->GetInputStrings()[0].SetValue(given ? "a" : "b");
        EXPECT_EQ(receiver.count, given ? 1 : 0);
        internals->Teardown();
        // A text not used before the teardown: the count must stay at 1 or 0 because the receiver
        // is disconnected, not because the value is the same.
        internals->GetInputStrings()[0].SetValue("c");
        EXPECT_EQ(receiver.count, given ? 1 : 0);
    }
}

TEST(PluginInternalsConnections, DisplayNameChangesAreConsumedOnce)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.displayNames = true;
    auto internals = MakeInternals(settings, options);
    ASSERT_NE(internals->GetInputDisplayName(0), nullptr);
    ASSERT_NE(internals->GetOutputDisplayName(0), nullptr);
    // Building the names does not count as a change.
    EXPECT_FALSE(internals->ConsumeDisplayNamesChanged());

    internals->GetInputDisplayName(1)->SetValue("Drive");
    EXPECT_TRUE(internals->ConsumeDisplayNamesChanged());
    // Asking clears the mark, so the same change is not reported twice. Input and output names are
    // both reported through this one call.
    EXPECT_FALSE(internals->ConsumeDisplayNamesChanged());
    internals->GetOutputDisplayName(0)->SetValue("Meter");
    EXPECT_TRUE(internals->ConsumeDisplayNamesChanged());

    internals->Teardown();
    EXPECT_EQ(internals->GetInputDisplayName(0), nullptr);

    // A core without display names gives null as well, so callers have to check for null even
    // before a teardown.
    auto plain = MakeInternals(settings);
    EXPECT_EQ(plain->GetInputDisplayName(0), nullptr);
}

TEST(PluginInternalsConnections, TheMIDIOutSwitchFollowsTheGlobalDefaultOnlyWhileInputsFollowDefaults)
{
    Tests::CTestStaticSettings settings;
    auto following = MakeInternals(settings);
    auto own = MakeInternals(settings);
    // Has to come before the global switch changes: from here on this instance keeps its own
    // setting, which stays false through all the changes below.
    own->GetMIDIInputDefaultValue().SetValue(false);
    settings.defaults.SetMidiOutForInputParamsEnabled(true);
    EXPECT_TRUE(following->GetMIDIController().IsMidiOutForInputParamsEnabled());
    EXPECT_FALSE(own->GetMIDIController().IsMidiOutForInputParamsEnabled());
    settings.defaults.SetMidiOutForInputParamsEnabled(false);
    EXPECT_FALSE(following->GetMIDIController().IsMidiOutForInputParamsEnabled());

    // A destroyed instance no longer listens.
    following.reset();
    // The defaults outlive the destroyed instance, so a listener it had left behind would be
    // called here on freed memory.
    settings.defaults.SetMidiOutForInputParamsEnabled(true);
    EXPECT_FALSE(own->GetMIDIController().IsMidiOutForInputParamsEnabled());
}

TEST(PluginInternalsConnections, TheGUIIdleCommandRebindsTheInvokerOnce)
{
    Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    ASSERT_NE(internals->GetMainThreadInvoker(), nullptr);
    internals->GetGUIIdleCommand().Execute();
    // A second run must leave the invoker in place. The check sees only that one exists, not which
    // thread it is bound to.
    internals->GetGUIIdleCommand().Execute();
    EXPECT_NE(internals->GetMainThreadInvoker(), nullptr);
    internals->Teardown();
    EXPECT_EQ(internals->GetMainThreadInvoker(), nullptr);
    // Without an invoker the idle command does the main-thread work itself.
    internals->GetGUIIdleCommand().Execute();
}

// The teardown cuts the plug-in's views of itself loose, also when no plug-in object owns the
// internals: a copy of the "self_plugin" value kept past them shows an empty plug-in.
class CSelfPluginCore : public CFakeDSPCore
{
public:
    // Options() is static because it runs before the base class is constructed. It asks for an
    // input custom property, which is what makes element 0 exist in the constructor body.
    CSelfPluginCore() : CFakeDSPCore(Options())
    {
        auto* metadata = new DataModel::Objects::CMTSharedMetadata();
        metadata->AddReadOnlyParamAttribute("self_plugin", DataModel::Objects::CParamInfo(2, 0.0, 1.0, 1.0, "Self"));
        inputCustomPropertyInfos[0].TakeMetadata(metadata, 1);
    }
    static FakeDSPCoreOptions Options()
    {
        FakeDSPCoreOptions options;
        options.inputCustomProperty = true;
        return options;
    }
};

TEST(PluginInternalsConnections, TheTeardownCutsTheSelfPluginViewsLoose)
{
    Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    // Built directly and not with MakeInternals, since the core is the test's own class.
    configuration.dspCore = new CSelfPluginCore();
    auto internals = std::make_unique<CTestInternals>(configuration, &settings, "AAX");
    internals->Connect(nullptr, nullptr, nullptr, nullptr);

    // The test owns this value, so it can outlive the internals that produced it.
    std::unique_ptr<const DataModel::Objects::IDynamicPropertyValue> value(
        internals->GetInputCustomProperties()[0].GetValue());
    ASSERT_TRUE(value);
    auto* self = static_cast<Audio::Plugin::IAudioPlugin*>(
        const_cast<void*>(value->GetInterface(Audio::Plugin::IAudioPlugin::InterfaceId)));
    ASSERT_NE(self, nullptr);
    // Compares addresses: the view passes on the very object the internals hold, not an equal
    // copy.
    EXPECT_EQ(&self->GetProductInfo(), &internals->GetProductInfo());

    internals->Teardown();
    // The internals are still alive here, so it is the teardown that cuts the view off, not their
    // destruction.
    EXPECT_NE(&self->GetProductInfo(), &internals->GetProductInfo());
    internals.reset();
    // The cut view still returns usable objects instead of null, so a chain of calls through the
    // audio processor to its parameters works and finds 0 of them.
    EXPECT_STREQ(self->GetProductInfo().GetName(), "");
    EXPECT_EQ(self->GetAudioProcessor()->GetParams().GetCount(), 0);
    value.reset();
}

} // namespace
} // namespace InternalsTest
