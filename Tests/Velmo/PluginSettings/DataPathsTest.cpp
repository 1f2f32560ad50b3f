/*
 * Checks the file and folder names that a plug-in module derives from its own location, a package
 * description and the user's home. CModulePaths puts the module at a fixed place, so the expected
 * texts can be written out; one test uses the place of the running module instead. Factory data
 * hangs on the module path and user data on the home, which is why breaking the home in the last
 * test empties only the user paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Shell/KnownFolders.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{
using namespace Velmo::Audio::Plugin;
namespace fs = std::filesystem;

// The paths of a module at a chosen place.
class CModulePaths : public CAudioPluginDllFilePaths
{
public:
    // Takes the module path as plain text in place of the one found at run time; the tests create
    // no file there.
    CModulePaths(const IPackageInfo* package, const char* modulePath) : CAudioPluginDllFilePaths(package, modulePath) {}
};

class DataPaths : public Velmo::Tests::CTemporaryHomeTest
{
};

TEST_F(DataPaths, SixteenPathsOfTheModule)
{
    const CPackageInfo acme("Acme", "Mixer", "Gain");
    const CPackageInfo noVendorNoSub("", "Mixer", "");
    // Only the last extension goes: QX.Gain.so gives "QX.Gain data", and the dot inside the name
    // stays.
    const std::string data = "/opt/plugins/QX.Gain data";
    const std::string config = home.Path() + "/.config/";
    const std::string documents = home.Path() + "/Documents/";

    struct SCase
    {
        const char* name;
        const IPackageInfo* package;
        std::string userData;  // application-data base, with separator
        std::string userFiles; // user documents folder
        std::string packageId;
    };
    // Without a vendor the default "Ostrand Audio" steps in. The id joins vendor, product and
    // sub-folder with underscores and keeps them when a part is empty: "Mixer" without a
    // sub-folder ends in "Mixer_", and no package at all ends in two underscores.
    const SCase cases[] = {
        {"package", &acme, config + "Acme/QX.Gain/", documents + "Acme/Mixer/Gain/", "Acme_Mixer_Gain"},
        // The user data base uses the module name; the documents the product.
        {"empty vendor and sub-folder", &noVendorNoSub, config + "Ostrand Audio/QX.Gain/",
         documents + "Ostrand Audio/Mixer/", "Ostrand Audio_Mixer_"},
        {"no package", nullptr, config + "Ostrand Audio/QX.Gain/", documents + "Ostrand Audio/QX.Gain/",
         "Ostrand Audio__"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last two cases share one user data folder, so folders left by an earlier case would
        // satisfy the directory checks below.
        fs::remove_all(home.Path() + "/.config");
        fs::remove_all(home.Path() + "/Documents");
        const CModulePaths paths(c.package, "/opt/plugins/QX.Gain.so");
        const IAudioPluginDataPath& p = paths;

        EXPECT_EQ(p.GetModelFilePath(), data + "/Model/model.model");
        EXPECT_EQ(p.GetSharedModelFilePath(), data + "/Model/shared.model");
        EXPECT_EQ(p.GetGlobalModelFilePath(), data + "/Model/global.model");
        EXPECT_EQ(p.GetManualFilePath(), data + "/manual.pdf");
        EXPECT_EQ(p.GetAboutFilePath(), data + "/About/about.xml");
        EXPECT_EQ(p.GetDefaultSkinFilePath(), data + "/Skins/default.xml");
        EXPECT_EQ(p.GetDataPath(), data);
        EXPECT_EQ(p.GetFactoryPresetsPath(), data + "/Presets/");
        EXPECT_EQ(p.GetFactorySkinsPath(), data + "/Skins/");
        EXPECT_EQ(p.GetLegalPath(), data + "/Legal/");
        EXPECT_EQ(p.GetGlobalSettingsFilePath(), c.userData + "global.pref");
        EXPECT_EQ(p.GetUserDataPath(), c.userData);
        EXPECT_EQ(p.GetUserDocumentsPath(), c.userFiles);
        EXPECT_EQ(p.GetUserPresetsPath(), c.userFiles + "Presets/");
        EXPECT_EQ(p.GetUserSkinsPath(), c.userFiles + "Skins/");
        EXPECT_EQ(p.GetPackageId(), c.packageId);

        // The user folders exist by now, while the settings file is only named, not made.
        EXPECT_TRUE(fs::is_directory(c.userData));
        EXPECT_TRUE(fs::is_directory(c.userFiles + "Presets"));
        EXPECT_TRUE(fs::is_directory(c.userFiles + "Skins"));
        EXPECT_FALSE(fs::exists(c.userData + "global.pref"));
    }
}

// The ".." stays in the data path and in the model and about files, but the folder getters give
// "/opt/plugins". The default skin follows the resolved skins folder although it is a file. Code
// that compares these paths as text has to expect both forms.
TEST_F(DataPaths, DotDotOfTheModulePathIsResolvedOnlyInFolders)
{
    const CPackageInfo acme("Acme", "Mixer", "");
    const CModulePaths paths(&acme, "/opt/x/../plugins/M.so");
    EXPECT_STREQ(paths.GetDataPath(), "/opt/x/../plugins/M data");
    EXPECT_STREQ(paths.GetModelFilePath(), "/opt/x/../plugins/M data/Model/model.model");
    EXPECT_STREQ(paths.GetAboutFilePath(), "/opt/x/../plugins/M data/About/about.xml");
    EXPECT_STREQ(paths.GetLegalPath(), "/opt/plugins/M data/Legal/");
    EXPECT_STREQ(paths.GetFactorySkinsPath(), "/opt/plugins/M data/Skins/");
    EXPECT_STREQ(paths.GetFactoryPresetsPath(), "/opt/plugins/M data/Presets/");
    EXPECT_STREQ(paths.GetDefaultSkinFilePath(), "/opt/plugins/M data/Skins/default.xml");
}

TEST_F(DataPaths, OwnModuleGivesTheModuleDataFolder)
{
    char* text = nullptr;
    // The text comes back as an array that the caller must free with delete[].
    Velmo::System::GetModuleDataFolderPath(text);
    const std::string moduleData = text;
    delete[] text;
    ASSERT_FALSE(moduleData.empty());

    const CPackageInfo package("Ostrand Audio", "Ostrand's Gainhall", "");
    // With no module path given, the class finds the module by itself; its data folder must be the
    // one the system function reports.
    const CAudioPluginDllFilePaths paths(&package);
    EXPECT_EQ(paths.GetDataPath(), moduleData);
    EXPECT_STREQ(paths.GetPackageId(), "Ostrand Audio_Ostrand's Gainhall_");
    EXPECT_EQ(paths.GetUserDocumentsPath(), home.Path() + "/Documents/Ostrand Audio/Ostrand's Gainhall/");
}

TEST_F(DataPaths, WithoutUserFoldersTheUserPathsStayEmpty)
{
    // A plain file where the home should be: no known folder can be made below it.
    home.WriteFile("blocked", "x");
    // The root has to point at the plain file before the paths object is built.
    Velmo::Platform::SetKnownFoldersRoot((home / "blocked").c_str());
    const CPackageInfo acme("Acme", "Mixer", "Gain");
    const CModulePaths paths(&acme, "/opt/plugins/M.so");
    EXPECT_STREQ(paths.GetGlobalSettingsFilePath(), "");
    EXPECT_STREQ(paths.GetUserDataPath(), "");
    EXPECT_STREQ(paths.GetUserDocumentsPath(), "");
    EXPECT_STREQ(paths.GetUserPresetsPath(), "");
    EXPECT_STREQ(paths.GetUserSkinsPath(), "");
    EXPECT_STREQ(paths.GetModelFilePath(), "/opt/plugins/M data/Model/model.model");
    EXPECT_STREQ(paths.GetPackageId(), "Acme_Mixer_Gain");
}

} // namespace
