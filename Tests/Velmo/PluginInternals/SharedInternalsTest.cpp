/*
 * Checks that plug-in instances built over the same package share one settings object, that path
 * flags steer where user presets go and whether their folder is created, and that the product's
 * own internals take the module's settings. The fixture points the known-folders root at a
 * temporary folder before each test and clears it afterwards, so preset paths land there. Most
 * instances come from a helper that pairs a new fake DSP core with a package owned by the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Shell/KnownFolders.h"
#include "Support/FakeDSPCore.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginInternals.h"

namespace
{

using namespace Velmo;
using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Audio::Plugin::CSharedAudioPluginInternals;

class SharedAudioPluginInternals : public ::testing::Test
{
protected:
    // Has to run before a test makes any internals, because the preset paths are expected to start
    // with this root. The string stays valid through TearDown, as home is a fixture member.
    void SetUp() override { Platform::SetKnownFoldersRoot(home.Path().c_str()); }
    void TearDown() override { Platform::SetKnownFoldersRoot(nullptr); }

    // The configuration holds just the address of the package, so each test declares its package
    // before the instance and thereby destroys it after.
    std::unique_ptr<CSharedAudioPluginInternals> Make(const Audio::Plugin::CPackageInfo& package, int pathFlags)
    {
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new Tests::CFakeDSPCore();
        configuration.packageInfo = &package;
        return std::make_unique<CSharedAudioPluginInternals>(configuration, "Builtin", pathFlags);
    }

    Tests::CTemporaryFolder home;
};

TEST_F(SharedAudioPluginInternals, InstancesOfOnePackageShareTheirSettings)
{
    const Audio::Plugin::CPackageInfo package("Vendor", "Effect", "Echo");
    auto first = Make(package, 0);
    auto second = Make(package, 0);
    ASSERT_NE(first->GetStaticSettings(), nullptr);
    EXPECT_EQ(first->GetStaticSettings(), second->GetStaticSettings());
    EXPECT_EQ(first->GetDefaultSettings(), second->GetDefaultSettings());
    // The key joins the second and third package arguments with a slash; the vendor is left out.
    EXPECT_STREQ(first->GetKey(), "Effect/Echo");
    EXPECT_STREQ(first->GetFormatName(), "Builtin");

    const Audio::Plugin::CPackageInfo other("Vendor", "Effect", "Chorus");
    auto third = Make(other, 0);
    EXPECT_NE(third->GetStaticSettings(), first->GetStaticSettings());

    // The settings outlive the first instance of the package.
    Audio::Plugin::IStaticSettings* shared = second->GetStaticSettings();
    first.reset();
    EXPECT_EQ(second->GetStaticSettings(), shared);
    EXPECT_NE(second->GetDataPath()->GetUserPresetsPath(), nullptr);
}

TEST_F(SharedAudioPluginInternals, PathFlagsDecideWhichUserFoldersAreCreated)
{
    struct Case
    {
        int flags;
        const char* sub;
        bool created;
    };
    // Flag 0 creates the folder below a path containing "Components", 2 creates it on a path
    // without that part, and 4 still returns a path but leaves the folder uncreated.
    for (const Case& c : {Case{0, "Plain", true}, Case{2, "External", true}, Case{4, "NoCreate", false}})
    {
        const Audio::Plugin::CPackageInfo package("Vendor", "Effect", c.sub);
        auto internals = Make(package, c.flags);
        const char* presets = internals->GetDataPath()->GetUserPresetsPath();
        ASSERT_NE(presets, nullptr);
        // With a start position of 0, rfind can match at the very beginning only, which makes this
        // a prefix test.
        EXPECT_EQ(std::string(presets).rfind(home.Path(), 0), 0u) << presets;
        EXPECT_EQ(std::filesystem::is_directory(presets), c.created) << presets;
        EXPECT_NE(std::string(presets).find(c.sub), std::string::npos) << presets;
        const bool external = std::string(presets).find("Components") == std::string::npos;
        EXPECT_EQ(external, c.flags == 2) << presets;
    }
}

TEST_F(SharedAudioPluginInternals, TheProductInternalsUseTheModuleSettings)
{
    const Audio::Plugin::CPackageInfo package("Vendor", "Product", "");
    auto make = [&](const char* format) {
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new Tests::CFakeDSPCore();
        configuration.packageInfo = &package;
        return std::make_unique<Audio::Plugin::CAudioPluginInternals>(configuration, format);
    };
    auto first = make("SelfBuiltin");
    auto second = make("AAX");
    // Pointers are compared, so equal contents in a second settings object would not pass.
    EXPECT_EQ(first->GetStaticSettings(), Audio::Plugin::CAudioPluginInternals::GetModuleStaticSettings(nullptr));
    EXPECT_EQ(first->GetStaticSettings(), second->GetStaticSettings());
    EXPECT_STREQ(first->GetPackageInfo().GetProductName(), "Product");
    EXPECT_STREQ(second->GetFormatName(), "AAX");
}

} // namespace
