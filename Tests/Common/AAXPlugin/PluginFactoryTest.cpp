// The module's plug-in factory in the object registry, its options and the start-up
// registrations.

#include <gtest/gtest.h>

#include <memory>

#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Common/VelmoExt/AAXPlugin/SelfSharedAudioPluginFactory.h"
#include "Module/PluginCore.h"
#include "Module/PluginRegistration.h"
#include "Platform/AAX/AAXTypes.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Runtime/ObjectsFactory.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::Audio::Plugin::IAudioPlugin;

// Checks what the module's start-up leaves behind in the object registry. The tests built on this
// fixture, which adds nothing to its temporary-home base, look at one shared factory, the one
// GetPluginFactory() returns. For that reason the unregistration test works under a class id of
// its own, so the factory the other tests rely on stays registered. The last test needs no
// fixture, as it only looks up registrations.
class PluginFactoryTest : public Velmo::Tests::CTemporaryHomeTest
{
};

TEST_F(PluginFactoryTest, RegistryCreatesCompletePluginsOnlyForTheExactIds)
{
    ASSERT_TRUE(pluginStaticTypesRegistered);
    // Fatal on failure, because the factory is dereferenced below.
    ASSERT_NE(GetPluginFactory(), nullptr);
    // An object is found by the pair of class id and interface id. Here the class is right and the
    // interface foreign; the next call has it the other way round, and each must give null.
    EXPECT_EQ(Velmo::Runtime::CreateObject(PluginClassId, "{E900AD5C-B0A3-480F-A963-328411029EE6}"), nullptr);
    EXPECT_EQ(Velmo::Runtime::CreateObject("{00000000-9F1C-4372-A4EE-12FC5C831D45}", IAudioPlugin::InterfaceId),
              nullptr);
    // Asked directly, past the registry's lookup, the factory itself must turn down a null class
    // id.
    EXPECT_EQ(GetPluginFactory()->CreateObject(nullptr, IAudioPlugin::InterfaceId), nullptr);

    // The caller owns the created object, hence the unique_ptr. The static_cast is valid only
    // because the interface id asked for is that of IAudioPlugin.
    std::unique_ptr<IAudioPlugin> plugin(
        static_cast<IAudioPlugin*>(Velmo::Runtime::CreateObject(PluginClassId, IAudioPlugin::InterfaceId)));
    ASSERT_NE(plugin, nullptr);
    EXPECT_NE(plugin->GetAudioProcessor(), nullptr);
    // Without a default skin file (and without a GUI in this build) there is no editor.
    EXPECT_EQ(plugin->GetEditor(), nullptr);
}

TEST_F(PluginFactoryTest, RegistrationRunsOnce)
{
    // Taken before the repeated calls: a second registration that put in another factory would
    // show as a changed pointer, both here and in the registry.
    Velmo::Runtime::IObjectFactory* before = GetPluginFactory();
    EXPECT_EQ(RegisterPluginStaticTypes(), pluginStaticTypesRegistered);
    EXPECT_EQ(RegisterPluginStaticTypes(), pluginStaticTypesRegistered);
    EXPECT_EQ(GetPluginFactory(), before);
    EXPECT_EQ(Velmo::Runtime::FindFactory(PluginClassId, IAudioPlugin::InterfaceId), before);
}

TEST_F(PluginFactoryTest, OptionsDifferFromTheDefaultsInTheProductsFields)
{
    // One block keeps its constructed values and the other goes through InitPluginOptions, so the
    // checks compare the two and need no literal defaults.
    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock defaults;
    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock options;
    InitPluginOptions(options);
    EXPECT_EQ(options.hostStateEnabled, defaults.hostStateEnabled);
    EXPECT_EQ(options.undoHistorySize, defaults.undoHistorySize);
    EXPECT_EQ(options.hostOption1, defaults.hostOption1);
    EXPECT_EQ(options.defaultPresetMode, defaults.defaultPresetMode);
    EXPECT_EQ(options.hostOption2, defaults.hostOption2);
    EXPECT_EQ(options.hostOption4, defaults.hostOption4);
    EXPECT_EQ(options.hostOption5, defaults.hostOption5);
    EXPECT_EQ(options.selfPluginId, defaults.selfPluginId);
    // Fields 5, 7, 10, 11, 12 and 13 are this product's own.
    EXPECT_NE(options.hasCpuMeter, defaults.hasCpuMeter);
    EXPECT_NE(options.hostOption3, defaults.hostOption3);
    EXPECT_NE(options.hostOption6, defaults.hostOption6);
    EXPECT_NE(options.objectsWorkOnMainThread, defaults.objectsWorkOnMainThread);
    EXPECT_NE(options.midiPresetRequestsOnMainThread, defaults.midiPresetRequestsOnMainThread);
    EXPECT_NE(options.hasAudioIOConfig, defaults.hasAudioIOConfig);

    // The options are a member of the concrete template, not of the factory interface. The cast
    // gives null if the registered factory was built for another core type.
    auto* factory = dynamic_cast<Velmo::Audio::Plugin::SelfSharedAudioPluginFactory<QXGainhall::PluginCore, void>*>(
        GetPluginFactory());
    ASSERT_NE(factory, nullptr);
    // The registered factory must carry the same values that InitPluginOptions gives a fresh
    // block; three of the changed fields stand for the rest.
    EXPECT_EQ(factory->options.hasCpuMeter, options.hasCpuMeter);
    EXPECT_EQ(factory->options.hostOption6, options.hostOption6);
    EXPECT_EQ(factory->options.hasAudioIOConfig, options.hasAudioIOConfig);
    EXPECT_EQ(GetManufacturerId(), 0x6F726E64u);
    EXPECT_EQ(GetProductId(), AAX_FourCC('z', 'e', 'd', 'u'));
}

TEST_F(PluginFactoryTest, UnregistrationDropsAndDestroysTheFactory)
{
    const char* testClass = "{11111111-2222-3333-4444-555555555555}";
    const Velmo::Audio::Plugin::CPackageInfo package("V", "P", "");
    auto* factory = new Velmo::Audio::Plugin::SelfSharedAudioPluginFactory<QXGainhall::PluginCore, void>(testClass,
                                                                                                        package);
    // Fatal on failure, since the null lookup after unregistering would also pass if the factory
    // had never been registered.
    ASSERT_TRUE(Velmo::Runtime::RegisterFactory(testClass, IAudioPlugin::InterfaceId, factory));
    UnregisterPluginFactory(testClass, true);
    EXPECT_EQ(Velmo::Runtime::FindFactory(testClass, IAudioPlugin::InterfaceId), nullptr);
    UnregisterPluginFactory(testClass, true); // nothing left: harmless
}

TEST(StaticRegistrations, ScalarTypesAndFunctionsAreRegistered)
{
    const char* floatId = "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}";
    const char* doubleId = "{78341601-E4A6-4c98-88F4-79B2619C9AE1}";
    EXPECT_STRNE(floatId, doubleId);
    // Each of these types is registered with its own id as both class and interface, so the same
    // id is passed twice.
    for (const char* id : {floatId, doubleId, "{48317915-FFB3-43b3-BE98-21A9441D79C3}"})
        EXPECT_NE(Velmo::Runtime::FindFactory(id, id), nullptr) << id;
    // Sum, a library binary function, under the binary-function interface.
    EXPECT_NE(Velmo::Runtime::FindFactory("{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}",
                                          "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}"),
              nullptr);
}

} // namespace
