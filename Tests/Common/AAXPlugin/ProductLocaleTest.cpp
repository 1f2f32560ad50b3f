// The product in a host that switched the process to its user's locale (setlocale(LC_ALL, "")
// under de_DE, whose numbers are written "0,5"): the skin it loads, the states and presets it
// writes and reads back hold the same numbers as under the C locale.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Support/SavedPresetFinder.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"

namespace ProductLocaleTests
{
namespace fs = std::filesystem;
namespace Tests = Velmo::Tests;

constexpr int FileSaveKind = 3;

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The process locale for the life of the object; "C" again afterwards.
class CProcessLocale
{
public:
    explicit CProcessLocale(const char* name) : set(std::setlocale(LC_ALL, name) != nullptr) {}
    ~CProcessLocale() { std::setlocale(LC_ALL, "C"); }
    CProcessLocale(const CProcessLocale&) = delete;
    CProcessLocale& operator=(const CProcessLocale&) = delete;
    bool IsSet() const { return set; }

private:
    bool set;
};

// What the product writes under one locale, all from the same start (a state with
// fractional values, written under C).
struct SWritten
{
    std::string state;    // with the editor's skin loaded
    std::string reloaded; // that state read back and written again
    std::string preset;     // "Save Preset..." of the presets menu
    std::string fromPreset; // the state after the preset was chosen from the menu again
};

class ProductLocale : public testing::Test
{
protected:
    // Runs the module under `locale` from `start`; false when the locale is missing.
    bool Write(const char* locale, const std::string& start, SWritten& written)
    {
        CProcessLocale scope(locale);
        if (!scope.IsSet())
            return false;
        // The same paths and names in every run: a state names the preset it came from.
        const fs::path run = fs::path(folder.Path()) / "run";
        fs::remove_all(run);
        fs::create_directories(run);
        const std::string state = run / "saved.state", reloaded = run / "again.state",
                          fromPreset = run / "from-preset.state";
        std::string error;
        int code = 0;
        {
            VHost::CEditorSession session;
            EXPECT_TRUE(session.Load(VHOST_TEST_MODULE, {.loadStatePath = start}, error, code)) << error;
            EXPECT_TRUE(session.Open(1.0, error)) << error;
            const auto* services = session.Services();
            if (services == nullptr || services->version < 3)
                return false;
            services->run(100);
            EXPECT_TRUE(session.Instance().SaveState(state, error)) << error;
            // "Save Preset..." with a name alone: into the user's presets folder.
            char shown[8192];
            services->answerModal(FileSaveKind, 0, presetName.c_str(), shown, sizeof shown);
            Menu(*services, {2}, shown, sizeof shown);
            written.preset = FileText(Tests::FindSavedPreset(presetName + ".preset"));
            // Something else, then the preset from the "Presets" sub-menu.
            EXPECT_TRUE(session.Instance().SetParameter("IN1 Gain", "+0 dB", error)) << error;
            session.Instance().Pump();
            Menu(*services, {}, shown, sizeof shown);
            const int item = SubMenuIndex(shown, presetName);
            EXPECT_GE(item, 0) << shown;
            Menu(*services, {0, item}, shown, sizeof shown);
            services->run(50);
            session.Instance().Pump();
            EXPECT_TRUE(session.Instance().SaveState(fromPreset, error)) << error;
            services->answerModal(-1, 0, nullptr, nullptr, 0);
            session.Close();
        }
        {
            VHost::CEditorSession session;
            EXPECT_TRUE(session.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code)) << error;
            EXPECT_TRUE(session.Open(1.0, error)) << error;
            session.Services()->run(100);
            EXPECT_TRUE(session.Instance().SaveState(reloaded, error)) << error;
            session.Close();
        }
        if (const std::string saved = Tests::FindSavedPreset(presetName + ".preset"); !saved.empty())
            fs::remove(saved);
        written.state = FileText(state);
        written.reloaded = FileText(reloaded);
        written.fromPreset = FileText(fromPreset);
        return true;
    }
    // A click on PRESETS answered with the item at `path`; the labels shown (sub-menus
    // indented) in `shown`.
    static void Menu(const VelmoExt::AAXPlugin::SEditorHostServices& services, const std::vector<int>& path,
                     char* shown, uint32_t size)
    {
        services.answerMenu(path.data(), int(path.size()), shown, size);
        services.mouse(798, 22, 1);
        services.mouse(798, 22, 0);
        services.run(100);
        services.answerMenu(nullptr, 0, nullptr, 0);
    }
    // The position of `label` among the indented items that follow the first top-level one.
    static int SubMenuIndex(const std::string& shown, const std::string& label)
    {
        std::istringstream lines(shown);
        std::string line;
        int index = -1, top = 0;
        while (std::getline(lines, line))
        {
            if (line.rfind("  ", 0) != 0)
            {
                if (++top > 1)
                    break;
                continue;
            }
            ++index;
            if (line.substr(2) == label)
                return index;
        }
        return -1;
    }

    Velmo::Tests::CTemporaryFolder folder;
    const std::string presetName = "Locale check " + std::to_string(getpid());
};

TEST_F(ProductLocale, SkinStatesAndPresetsHoldTheSameNumbersUnderAGermanLocale)
{
    {
        CProcessLocale probe("de_DE.UTF-8");
        if (!probe.IsSet())
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated (scripts/setup makes it)";
    }
    // The start, written under C: fractional values in parameters of several kinds.
    const std::string start = folder / "start.state";
    {
        VHost::CEditorSession session;
        std::string error;
        int code = 0;
        ASSERT_TRUE(session.Load(VHOST_TEST_MODULE,
                                 {.settings = {"IN1 Gain=-7.5 dB", "IN1 Pan=-37 %", "Master Gain=-1.5 dB",
                                               "Inputs=3 strips", "Busses=3 busses"}},
                                 error, code))
            << error;
        ASSERT_TRUE(session.Instance().SaveState(start, error)) << error;
    }
    SWritten plain, german;
    ASSERT_TRUE(Write("C", start, plain));
    ASSERT_TRUE(Write("de_DE.UTF-8", start, german));
    // The skin's own persistent values (its colours' defaults are fractions) are in the state.
    ASSERT_NE(plain.state.find("0.68235294"), std::string::npos) << plain.state.substr(0, 4000);
    ASSERT_FALSE(plain.preset.empty()) << "no preset written";
    EXPECT_EQ(german.state, plain.state);
    EXPECT_EQ(german.reloaded, plain.reloaded);
    EXPECT_EQ(german.preset, plain.preset);
    EXPECT_EQ(german.fromPreset, plain.fromPreset);
    // Read back, the values are those written.
    EXPECT_EQ(plain.reloaded, plain.state);
}

} // namespace ProductLocaleTests
