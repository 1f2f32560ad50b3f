/*
 * Checks which folders, file paths and package ids the plugin path classes build, and how config
 * holders share one settings object among all users of a package. The fixture points the known
 * folders at a temporary home, so the user paths can be predicted and directories can be inspected
 * on disk. Path tests build a path object from a CPackageInfo and compare its strings. Holder
 * tests use the default-settings flag as a marker: once set on a settings object, it shows later
 * whether that object is still alive or has been replaced by a new one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Platform/Shell/KnownFolders.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/Plugin/AudioPluginConfig.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginConfigHolder.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginFilePaths.h"
#include "Velmo/System/ModuleFileInfo.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{
using namespace Velmo::Audio::Plugin;
namespace fs = std::filesystem;

// Every known folder lives in a temporary home for the test's duration.
class SharedAudioPlugin : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs against a home that was not
        // created.
        ASSERT_FALSE(home.Path().empty());
        Velmo::Platform::SetKnownFoldersRoot(home.Path().c_str());
        char* text = nullptr;
        // The call hands over a new[] array through its reference argument, so the text is copied
        // and the array released here.
        Velmo::System::GetModuleDataFolderPath(text);
        moduleData = text;
        delete[] text;
        Velmo::GUI::CModuleFileInfo module;
        // This result is an owned array as well. The name becomes a folder level in the expected
        // settings paths, because it depends on the test executable.
        std::unique_ptr<char[]> name(Velmo::System::GetFileNameWithoutExtension(module.GetPath()));
        moduleName = name.get();
    }
    // Runs before the fixture's members are destroyed, so the redirection ends while the temporary
    // folder still exists.
    void TearDown() override { Velmo::Platform::SetKnownFoldersRoot(nullptr); }

    Velmo::Tests::CTemporaryFolder home;
    std::string moduleData;
    std::string moduleName;
};

// Settings of an empty parameter list, enough to drive InitDefaultSettings.
struct SNoParams : IStaticSettings::ParamInfos
{
    // With a count of zero, a loop bounded by it never asks GetAt for an element, so the null
    // below is not dereferenced.
    int GetCount() const override { return 0; }
    const Velmo::DataModel::Objects::IConstParamInfo* GetAt(int) const override { return nullptr; }
};

// Returns false for a null pointer or a settings object of another type too, so a false result
// alone does not prove that the type was recognised.
bool IsInitialized(const IStaticSettings* settings)
{
    // The three settings classes differ only in their paths; any of them reports the flag.
    if (auto* plain = dynamic_cast<const TAudioPluginConfig<CSharedAudioPluginFilePaths>*>(settings))
        return plain->AreDefaultSettingsInitialized();
    if (auto* noCreate = dynamic_cast<const TAudioPluginConfig<CSharedAudioPluginFilePathsNoCreate>*>(settings))
        return noCreate->AreDefaultSettingsInitialized();
    auto* external = dynamic_cast<const TAudioPluginConfig<CSharedExternalAudioPluginFilePaths>*>(settings);
    return external && external->AreDefaultSettingsInitialized();
}

TEST_F(SharedAudioPlugin, PathsOfEachFormBelowTheRedirectedHome)
{
    const CPackageInfo package("Acme", "Mixer", "Gain");
    const std::string docs = home.Path() + "/Documents/Acme";
    // Ends in a slash, unlike the resource root below, which is why file names are appended to it
    // directly.
    const std::string settings = home.Path() + "/.config/Acme/" + moduleName + "/Components/Gain/";
    const std::string resources = moduleData + "/Resources/Components/Gain";

    struct SCase
    {
        int form; // 0 plain, 1 no-create, 2 external
        std::string userRoot;
        std::string packageId;
        bool userFoldersCreated;
    };
    // The external form drops the product and Components levels from the user root, giving
    // Acme/Gain instead of Acme/Mixer/Components/Gain. Its id puts the package name in the middle
    // and leaves the last part blank.
    const SCase cases[] = {
        {0, docs + "/Mixer/Components/Gain/", "Acme_BuiltInComponents_Gain", true},
        {1, docs + "/Mixer/Components/Gain/", "Acme_BuiltInComponents_Gain", false},
        {2, docs + "/Gain/", "Acme_Gain_", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.form);
        // Directories left by the previous form would distort the checks: the plain form creates
        // Skins and Presets at the very paths where the no-create form must leave none.
        fs::remove_all(home.Path() + "/Documents");
        fs::remove_all(home.Path() + "/.config");
        std::unique_ptr<CAudioPluginFilePathsBase> paths;
        if (c.form == 0)
            paths = std::make_unique<CSharedAudioPluginFilePaths>(&package);
        else if (c.form == 1)
            paths = std::make_unique<CSharedAudioPluginFilePathsNoCreate>(&package);
        else
            paths = std::make_unique<CSharedExternalAudioPluginFilePaths>(&package);

        // The resource paths are the same for all three forms; only the user root, the package id
        // and the creation of user folders vary.
        EXPECT_EQ(paths->GetDataPath(), resources);
        EXPECT_EQ(paths->GetModelFilePath(), resources + "/Model/model.model");
        EXPECT_EQ(paths->GetSharedModelFilePath(), resources + "/Model/shared.model");
        EXPECT_EQ(paths->GetGlobalModelFilePath(), resources + "/Model/global.model");
        EXPECT_EQ(paths->GetManualFilePath(), resources + "/manual.pdf");
        EXPECT_EQ(paths->GetAboutFilePath(), resources + "/About/about.xml");
        EXPECT_EQ(paths->GetLegalPath(), resources + "/Legal/");
        EXPECT_EQ(paths->GetFactorySkinsPath(), resources + "/Skins/");
        EXPECT_EQ(paths->GetDefaultSkinFilePath(), resources + "/Skins/default.xml");
        EXPECT_EQ(paths->GetFactoryPresetsPath(), resources + "/Presets/");
        EXPECT_EQ(paths->GetUserDocumentsPath(), c.userRoot);
        EXPECT_EQ(paths->GetUserSkinsPath(), c.userRoot + "Skins/");
        EXPECT_EQ(paths->GetUserPresetsPath(), c.userRoot + "Presets/");
        EXPECT_EQ(paths->GetUserDataPath(), settings);
        EXPECT_EQ(paths->GetGlobalSettingsFilePath(), settings + "global.pref");
        EXPECT_EQ(paths->GetPackageId(), c.packageId);

        // Vendor and product levels of the documents, vendor and module levels of the
        // application data exist in every form.
        EXPECT_TRUE(fs::is_directory(docs + "/Mixer"));
        EXPECT_TRUE(fs::is_directory(home.Path() + "/.config/Acme/" + moduleName));
        // Comparing with the flag checks both directions: the folders must be there for forms 0
        // and 2 and must be absent for form 1.
        EXPECT_EQ(fs::is_directory(c.userRoot + "Skins"), c.userFoldersCreated);
        EXPECT_EQ(fs::is_directory(c.userRoot + "Presets"), c.userFoldersCreated);
    }
}

TEST_F(SharedAudioPlugin, MissingVendorFallsBackToOstrandAudio)
{
    const CPackageInfo noVendor("", "Mixer", "Gain");
    const CSharedAudioPluginFilePaths paths(&noVendor);
    EXPECT_EQ(paths.GetUserDocumentsPath(), home.Path() + "/Documents/Ostrand Audio/Mixer/Components/Gain/");
    EXPECT_EQ(paths.GetUserDataPath(),
              home.Path() + "/.config/Ostrand Audio/" + moduleName + "/Components/Gain/");
    EXPECT_STREQ(paths.GetPackageId(), "Ostrand Audio_BuiltInComponents_Gain");

    // Without a package the product and package names drop out as well, so the root stops at the
    // vendor folder and the id keeps its two underscores with nothing after them.
    const CSharedExternalAudioPluginFilePaths withoutPackage(nullptr);
    EXPECT_EQ(withoutPackage.GetUserDocumentsPath(), home.Path() + "/Documents/Ostrand Audio/");
    EXPECT_STREQ(withoutPackage.GetPackageId(), "Ostrand Audio__");
}

TEST_F(SharedAudioPlugin, UnfindableDocumentsLeaveUserPathsEmpty)
{
    // A plain file where the home should be: no known folder can be created below it.
    home.WriteFile("blocked", "x");
    Velmo::Platform::SetKnownFoldersRoot((home / "blocked").c_str());
    const CPackageInfo package("Acme", "Mixer", "Gain");
    const CSharedAudioPluginFilePaths paths(&package);
    // EXPECT_STREQ tells a null pointer from an empty string, so these getters must return real,
    // empty text when the folder is unavailable.
    EXPECT_STREQ(paths.GetUserDocumentsPath(), "");
    EXPECT_STREQ(paths.GetUserPresetsPath(), "");
    EXPECT_STREQ(paths.GetUserDataPath(), "");
    // moduleData was read in SetUp under the earlier root, so this also requires that resource
    // paths do not move with the known folders.
    EXPECT_STREQ(paths.GetModelFilePath(), (moduleData + "/Resources/Components/Gain/Model/model.model").c_str());
}

TEST_F(SharedAudioPlugin, FirstHolderCreatesAndLastReleasesTheSettings)
{
    const CPackageInfo gain("Acme", "Mixer", "Gain");
    const CPackageInfo mute("Acme", "Mixer", "Mute");
    SNoParams none;

    auto first = std::make_unique<CSharedAudioPluginConfigHolder>(&gain, 0);
    // The key joins product and package name; the vendor is not part of it.
    EXPECT_STREQ(first->GetKey(), "Mixer/Gain");
    IStaticSettings* shared = first->GetStaticSettings();
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(IsInitialized(shared));
    // Sets the marker that the checks below look for.
    shared->InitDefaultSettings(none, none);

    // Flags of later holders do not change the settings the package already has.
    auto second = std::make_unique<CSharedAudioPluginConfigHolder>(&gain, CSharedAudioPluginConfigHolder::ExternalPaths);
    EXPECT_EQ(second->GetStaticSettings(), shared);
    // typeid of a dereferenced polymorphic pointer yields the dynamic type, here still the plain
    // paths although the second holder asked for external ones.
    EXPECT_EQ(typeid(*shared->GetDataPath()), typeid(CSharedAudioPluginFilePaths));
    second->GetStaticSettings()->InitDefaultSettings(none, none);
    EXPECT_TRUE(IsInitialized(shared));

    const CSharedAudioPluginConfigHolder other(&mute, 0);
    EXPECT_NE(other.GetStaticSettings(), shared);

    // The second holder alone must now keep the settings alive, with the flag still set.
    first.reset();
    EXPECT_TRUE(IsInitialized(second->GetStaticSettings()));
    // From here on `shared` dangles. The checks below read the flag instead of comparing
    // addresses, since a new object could be allocated at the old address.
    second.reset();

    // The package's settings went with its last holder: a new holder starts afresh.
    const CSharedAudioPluginConfigHolder again(&gain, CSharedAudioPluginConfigHolder::NoCreatePaths);
    EXPECT_FALSE(IsInitialized(again.GetStaticSettings()));
    EXPECT_EQ(typeid(*again.GetStaticSettings()->GetDataPath()), typeid(CSharedAudioPluginFilePathsNoCreate));
}

TEST_F(SharedAudioPlugin, PathFlagsChooseTheDataPaths)
{
    struct SCase
    {
        int flags;
        const std::type_info& paths;
    };
    // When both flags are given, ExternalPaths wins over NoCreatePaths.
    const SCase cases[] = {
        {0, typeid(CSharedAudioPluginFilePaths)},
        {CSharedAudioPluginConfigHolder::NoCreatePaths, typeid(CSharedAudioPluginFilePathsNoCreate)},
        {CSharedAudioPluginConfigHolder::ExternalPaths, typeid(CSharedExternalAudioPluginFilePaths)},
        {CSharedAudioPluginConfigHolder::ExternalPaths | CSharedAudioPluginConfigHolder::NoCreatePaths,
         typeid(CSharedExternalAudioPluginFilePaths)},
    };
    const CPackageInfo package("Acme", "Mixer", "Flags");
    for (const SCase& c : cases)
    {
        // The holder must die at the end of each pass. All cases use the same package, so a
        // surviving holder would keep the first case's paths for the later ones.
        const CSharedAudioPluginConfigHolder holder(&package, c.flags);
        EXPECT_EQ(typeid(*holder.GetStaticSettings()->GetDataPath()), c.paths) << c.flags;
    }
}

TEST_F(SharedAudioPlugin, HoldersWithoutPackageShareOneEmptyKey)
{
    const CSharedAudioPluginConfigHolder a(nullptr, 0);
    const CSharedAudioPluginConfigHolder b(nullptr, 0);
    EXPECT_STREQ(a.GetKey(), "");
    EXPECT_EQ(a.GetStaticSettings(), b.GetStaticSettings());
    EXPECT_STREQ(a.GetStaticSettings()->GetDataPath()->GetPackageId(), "Ostrand Audio_BuiltInComponents_");
}

TEST_F(SharedAudioPlugin, HoldersComeAndGoOnManyThreads)
{
    const CPackageInfo package("Acme", "Mixer", "Threads");
    SNoParams none;
    // Keeps the package's settings alive throughout the first round, so each holder made by the
    // threads must find this same object.
    const CSharedAudioPluginConfigHolder anchor(&package, 0);
    anchor.GetStaticSettings()->InitDefaultSettings(none, none);

    std::vector<std::thread> threads;
    // One slot per thread, so counting needs no lock; the slots are read only after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Together the four threads create and release 800 holders of the one package.
            for (int i = 0; i < 200; ++i)
            {
                const CSharedAudioPluginConfigHolder holder(&package, 0);
                if (holder.GetStaticSettings() != anchor.GetStaticSettings())
                    ++mismatches[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
    // A flag that is still set shows that releasing those holders did not reset the anchor's
    // settings.
    EXPECT_TRUE(IsInitialized(anchor.GetStaticSettings()));

    // Without an anchor the package's settings are created and destroyed over and over;
    // once every holder is gone a new one starts afresh.
    const CPackageInfo churn("Acme", "Mixer", "Churn");
    // The joined thread objects must go first, because joining them again in the loop below would
    // throw.
    threads.clear();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
            {
                const CSharedAudioPluginConfigHolder holder(&churn, 0);
                // Depending on timing, the settings are new or shared with another thread's
                // holder, so this call can overlap with itself on one object.
                holder.GetStaticSettings()->InitDefaultSettings(none, none);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Made after the joins, when no churn holder is left; an earlier one could still pick up
    // settings that a thread had initialized.
    const CSharedAudioPluginConfigHolder after(&churn, 0);
    EXPECT_FALSE(IsInitialized(after.GetStaticSettings()));
}

} // namespace
