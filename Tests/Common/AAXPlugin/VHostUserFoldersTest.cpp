// Where the product writes on a user's machine: vhost runs the module as child processes
// (demo material, processing with a saved and a loaded state, the editor headless) with HOME,
// XDG_CONFIG_HOME and the XDG documents folder pointing into a scratch folder. Every file the
// module writes lands there; the home of the password database (a scratch folder mounted over
// it for the children) and the module's own folder stay untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// Every entry below `folder`: "<folder>" for folders, the size for files.
std::map<std::string, std::string> TreeListing(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        entries[fs::relative(it->path(), folder).string()] =
            it->is_directory(ignored) ? "<folder>" : std::to_string(it->file_size(ignored));
    return entries;
}

std::string ListingText(const std::map<std::string, std::string>& entries)
{
    std::string text;
    for (const auto& [name, what] : entries)
        text += "  " + name + " " + what + "\n";
    return text;
}

TEST(VHostUserFolders, EveryFileTheModuleWritesLandsBelowHomeAndTheXDGFolders)
{
    std::string why;
    if (!Velmo::Tests::CChildProcess::CanRedirectHome(why))
        GTEST_SKIP() << why;
    Velmo::Tests::CTemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path home = root / "home", config = root / "config", trap = root / "passwd-home";
    const fs::path module = root / "module", work = root / "work";
    for (const fs::path& made : {home, config, trap, module, work})
        fs::create_directories(made);
    // The documents folder comes from user-dirs.dirs in the config folder.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    fs::copy_file(VHOST_TEST_MODULE, module / "QXGainhall.so");
    fs::copy(fs::path(VHOST_TEST_MODULE).parent_path() / "QXGainhall data", module / "QXGainhall data",
             fs::copy_options::recursive);
    const auto moduleBefore = TreeListing(module);
    const auto configBefore = TreeListing(config);

    const std::string so = (module / "QXGainhall.so").string();
    const std::vector<std::vector<std::string>> runs = {
        {"demo", work.string(), "0.5"},
        {"process", so, (work / "clicks.wav").string(), (work / "out.wav").string(), "--save-state",
         (work / "state.bin").string()},
        {"process", so, (work / "clicks.wav").string(), (work / "again.wav").string(), "--load-state",
         (work / "state.bin").string()},
        {"snapshot", so, (work / "editor.png").string()},
    };
    for (const auto& run : runs)
    {
        std::vector<std::string> arguments = {VHOST_TEST_PROGRAM};
        arguments.insert(arguments.end(), run.begin(), run.end());
        Velmo::Tests::CChildProcess::SOptions options;
        options.environment = {{"HOME", home.string()},
                               {"XDG_CONFIG_HOME", config.string()},
                               {"VELMO_HEADLESS", "1"}};
        options.home = trap.string(); // what the password database names, seen empty
        options.outputPath = (root / "out.txt").string();
        options.errorPath = (root / "err.txt").string();
        Velmo::Tests::CChildProcess child;
        ASSERT_TRUE(child.Start(arguments, options)) << child.GetProblem();
        EXPECT_EQ(child.Wait(120.0), 0) << run[0] << "\n" << child.Output() << child.Errors();
    }

    EXPECT_TRUE(TreeListing(trap).empty()) << ListingText(TreeListing(trap));
    EXPECT_EQ(TreeListing(module), moduleBefore);
    // The user data folder below XDG_CONFIG_HOME, the user's documents in the XDG documents
    // folder, and nothing where the variables do not point.
    const auto homeAfter = TreeListing(home);
    const auto configAfter = TreeListing(config);
    EXPECT_TRUE(fs::is_directory(config / "Ostrand Audio" / "QXGainhall")) << ListingText(configAfter);
    EXPECT_TRUE(fs::is_directory(home / "Papers" / "Ostrand Audio" / "Ostrand's Gainhall" / "Presets"))
        << ListingText(homeAfter);
    EXPECT_FALSE(fs::exists(home / ".config")) << ListingText(homeAfter);
    EXPECT_FALSE(fs::exists(home / "Documents")) << ListingText(homeAfter);
    for (const auto& [name, what] : configBefore)
        EXPECT_EQ(configAfter.at(name), what) << name;
    for (const auto& [name, what] : homeAfter)
        EXPECT_TRUE(name.rfind("Papers", 0) == 0 || name.rfind(".vst", 0) == 0) << name << " written in the home";
}

} // namespace
