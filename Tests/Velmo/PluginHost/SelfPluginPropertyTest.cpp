/*
 * Checks that a custom input property marked with a "self_plugin" attribute gives out the plug-in
 * that owns it. A fake core adds the mark, and the plug-in internals are built on that core with a
 * plug-in ID in their configuration. The first test connects the internals, follows the property's
 * value back to them, then saves and restores the state. The second wraps the internals in a full
 * plug-in object, compares the view from inside with the host's processor, and destroys the
 * plug-in while a copy of the value lives on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{

using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Audio::Plugin::CAudioPluginCoreWrapper;
using Velmo::Audio::Plugin::CAudioPluginFromCore;
using Velmo::Audio::Plugin::CAudioPluginInternalsBase;
using Velmo::Audio::PluginHost::CBuiltInPluginPropertyValue;

constexpr char SelfId[] = "{0D7C4B1E-5E0A-4F53-8A3C-6E4B7F2D9A10}";

// A fake core whose custom property carries a "self_plugin" attribute of the given value
// (none when negative).
class CSelfPluginCore : public Velmo::Tests::CFakeDSPCore
{
public:
    // Static because it runs as the argument of the base constructor, before the base object
    // exists.
    static Velmo::Tests::FakeDSPCoreOptions Options()
    {
        Velmo::Tests::FakeDSPCoreOptions options;
        options.inputCustomProperty = true;
        return options;
    }
    explicit CSelfPluginCore(double selfPlugin) : CFakeDSPCore(Options())
    {
        // A negative value leaves the property without metadata, while 0.0 still adds the
        // attribute: -1.0 tests a missing mark and 0.0 one that is present but off.
        if (selfPlugin < 0.0)
            return;
        auto* metadata = new Velmo::DataModel::Objects::CMTSharedMetadata();
        metadata->AddReadOnlyParamAttribute(
            "self_plugin", Velmo::DataModel::Objects::CParamInfo(2, 0.0, 1.0, selfPlugin, "Self Plugin"));
        inputCustomPropertyInfos[0].TakeMetadata(metadata, 1);
    }
};

TEST(SelfPluginProperty, MarkedPropertiesHoldThePluginItselfAfterTheConnection)
{
    struct Case
    {
        double selfPlugin;
        bool expected;
    };
    for (const Case row : {Case{1.0, true}, Case{0.0, false}, Case{-1.0, false}})
    {
        Velmo::Tests::CTestStaticSettings settings;
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new CSelfPluginCore(row.selfPlugin);
        configuration.selfPluginId = SelfId;
        CAudioPluginInternalsBase internals(configuration, &settings, "SelfBuiltin");
        internals.Connect(nullptr, nullptr, nullptr, nullptr);

        std::unique_ptr<const Velmo::DataModel::Objects::IDynamicPropertyValue> value(
            internals.GetInputCustomProperties()[0].GetValue());
        ASSERT_TRUE(value);
        // GetInterface gives an untyped pointer, so the cast is right only for the class whose ID
        // was asked for. Null means the value is of another kind, as the last two cases expect.
        const auto* builtIn =
            static_cast<const CBuiltInPluginPropertyValue*>(value->GetInterface(CBuiltInPluginPropertyValue::ClassId));
        EXPECT_EQ(builtIn != nullptr, row.expected) << row.selfPlugin;
        if (builtIn)
        {
            EXPECT_EQ(builtIn->GetPluginID(), SelfId);
            ASSERT_NE(builtIn->GetPlugin(), nullptr);
            auto* plugin = dynamic_cast<CAudioPluginCoreWrapper*>(builtIn->GetPlugin()->GetValue());
            ASSERT_NE(plugin, nullptr);
            // Comparing addresses, not contents, shows that the wrapper leads back to these
            // internals and not to a second instance.
            EXPECT_EQ(&plugin->GetProductInfo(), &internals.GetProductInfo());
        }
        // The plug-in's state holds the value that holds the plug-in: saving and restoring it
        // must not nest the state inside itself.
        Velmo::Serialization::CMemDataObject state;
        EXPECT_TRUE(internals.Serialize(state));
        EXPECT_TRUE(internals.DeSerialize(state));
        value.reset();
        internals.Teardown();
    }
}

TEST(SelfPluginProperty, ThePluginObjectSeesItselfThroughItsInputParameters)
{
    Velmo::Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    configuration.dspCore = new CSelfPluginCore(1.0);
    configuration.selfPluginId = SelfId;
    auto plugin =
        std::make_unique<CAudioPluginFromCore>(new CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
    auto& host = dynamic_cast<CAudioPluginFromCore::CAudioProcessor&>(*plugin->GetAudioProcessor());

    std::unique_ptr<const Velmo::DataModel::Objects::IDynamicPropertyValue> value(
        plugin->GetInternals()->GetInputCustomProperties()[0].GetValue());
    ASSERT_TRUE(value);
    auto* self = static_cast<Velmo::Audio::Plugin::IAudioPlugin*>(
        const_cast<void*>(value->GetInterface(Velmo::Audio::Plugin::IAudioPlugin::InterfaceId)));
    ASSERT_NE(self, nullptr);
    Velmo::Audio::Plugin::IAudioProcessor& view = *self->GetAudioProcessor();
    ASSERT_EQ(view.GetParams().GetCount(), host.GetInputParamsCount());
    // The plug-in's thread-safe parameters, which the host's shadows follow.
    EXPECT_EQ(view.GetParams().GetAt(0), plugin->GetInternals()->GetGUIConnections().GetInputParams()->GetAt(0));
    // Bypass is set through one side and read through the other, in both directions, so the two
    // must share one state.
    view.SetBypass(true);
    EXPECT_TRUE(host.IsBypassed());
    host.SetBypass(false);
    EXPECT_FALSE(view.IsBypassed());

    // A copy of the value that outlives the plug-in object keeps a view cut loose from it.
    plugin.reset();
    // From here host must not be used; self and view still work because value keeps them alive,
    // which is also why value is released last.
    EXPECT_STREQ(self->GetProductInfo().GetName(), "");
    EXPECT_EQ(view.GetParams().GetCount(), 0);
    EXPECT_EQ(view.GetCurrentIOConfiguration().GetOutputs().GetCount(), 0);
    view.SetBypass(false);
    Velmo::Serialization::CMemDataObject state;
    EXPECT_FALSE(self->Serialize(state));
    value.reset();
}

} // namespace
