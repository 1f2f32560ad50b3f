// The product's editor as a user drives it, in process through the module's editor-host table
// on the built module and its own data folder: every control of the skin reaches the mixer's
// object (switches there and back), a right click on every panel opens the editor's menu,
// a right click and MIDI learn reach only the shown page of the lower panel, INPUTS and BUSSES hide what they leave out, a built-in effect without an editor gets the
// generic one, a bad plug-in file gets the error box and a shell the chooser, and a preset
// saved from the presets menu appears in it and loads back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Support/SavedPresetFinder.h"
#include "ControlChangeBlock.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostSlots.h"
#include "Velmo/Graphics/PNGDecoder.h"

namespace ProductEditorTests
{
using namespace VHost;
namespace fs = std::filesystem;

// Modal kinds of the table's answerModal.
constexpr int MessageBoxKind = 0;
constexpr int FileOpenKind = 2;
constexpr int FileSaveKind = 3;
constexpr int WindowKind = 6;

// Where a control was found and what it reaches.
struct SControl
{
    std::string kind, object;
    int x = 0, y = 0;
};

// The mixer's parameter names by the skin's index ("dsp.input<n>": n - 1 is the row's
// position; 0 is the host's bypass).
const std::vector<std::string>& ParameterNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{"Bypass"};
        std::ifstream file(std::string(VELMO_TEST_DATA_DIR) + "/MixerInputParameters.txt");
        std::string line;
        while (std::getline(file, line))
        {
            const size_t open = line.find('['), close = line.find(']');
            if (line.empty() || line[0] == '#' || open == std::string::npos || close == std::string::npos)
                continue;
            // Runs of blanks as one, none at either end: "IN1  Mute" is "IN1 Mute".
            std::istringstream words(line.substr(open + 1, close - open - 1));
            std::string word, name;
            while (words >> word)
                name += (name.empty() ? "" : " ") + word;
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

class ProductEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        int code = 0;
        ASSERT_TRUE(session.Load(VHOST_TEST_MODULE, {.settings = {"Inputs=8 strips", "Busses=8 busses"}}, error, code)) << error;
    }
    void Open()
    {
        std::string error;
        ASSERT_TRUE(session.Open(1.0, error)) << error;
        services = session.Services();
        ASSERT_GE(services->version, 3u);
        services->run(100);
    }
    void TearDown() override
    {
        if (services != nullptr)
        {
            services->answerMenu(nullptr, 0, nullptr, 0);
            services->answerModal(-1, 0, nullptr, nullptr, 0);
        }
        session.Close();
    }
    std::string ControlAt(int x, int y)
    {
        char text[256];
        return services->controlAt(session.Instance().Parameters(), x, y, text, sizeof text) ? text : "";
    }
    // Every control of the editor as now shown, each with the point nearest the middle of where
    // a click reaches it (on a grid of `step` points), in the order first met row by row.
    std::vector<SControl> Controls(int step = 3)
    {
        int width = 0, height = 0;
        session.GetSize(width, height);
        std::map<std::string, std::vector<std::pair<int, int>>> points;
        std::vector<std::pair<std::string, SControl>> order;
        for (int y = 1; y < height; y += step)
            for (int x = 1; x < width; x += step)
            {
                const std::string text = ControlAt(x, y);
                if (text.empty() || text == "other")
                    continue;
                // A parameter's control or a text box is known by what it names; another
                // control by its first point.
                const bool named = text.find(' ') != std::string::npos;
                const std::string key = named ? text : text + "@" + std::to_string(x) + "," + std::to_string(y);
                if (!named)
                    continue;
                if (points.count(key) == 0)
                {
                    SControl control;
                    const size_t blank = text.find(' ');
                    control.kind = text.substr(0, blank);
                    control.object = text.substr(blank + 1);
                    control.x = x;
                    control.y = y;
                    order.emplace_back(key, control);
                }
                points[key].emplace_back(x, y);
            }
        std::vector<SControl> controls;
        for (auto& [key, control] : order)
        {
            const auto& hits = points[key];
            double mx = 0, my = 0;
            for (const auto& [x, y] : hits)
                mx += x, my += y;
            mx /= double(hits.size());
            my /= double(hits.size());
            double best = 1e18;
            for (const auto& [x, y] : hits)
                if (const double d = (x - mx) * (x - mx) + (y - my) * (y - my); d < best)
                    best = d, control.x = x, control.y = y;
            controls.push_back(control);
        }
        return controls;
    }
    AAX_IParameter* Parameter(const std::string& object)
    {
        const int index = std::stoi(object.substr(std::string("dsp.input").size()));
        return session.Instance().FindParameter(ParameterNames().at(size_t(index)));
    }
    void Click(int x, int y, bool right = false)
    {
        services->mouse(x, y, right ? 2 : 1);
        services->mouse(x, y, right ? 3 : 0);
        Settle();
    }
    void Drag(int x, int y, int dx, int dy)
    {
        services->mouse(x, y, 1);
        for (int step = 1; step <= 4; ++step)
            services->mouse(x + dx * step / 4, y + dy * step / 4, -1);
        services->mouse(x + dx, y + dy, 0);
        Settle();
    }
    // The plug-in tells the host on its own threads: run both sides a while.
    void Settle()
    {
        services->run(10);
        session.Instance().Pump();
    }
    // The parameter's value once it differs from `before`, within bounds.
    double ValueOtherThan(AAX_IParameter& parameter, double before)
    {
        for (int i = 0; i < 50 && parameter.GetNormalizedValue() == before; ++i)
            Settle();
        return parameter.GetNormalizedValue();
    }
    std::string Menu(const std::vector<int>& path, int x, int y, bool right = false)
    {
        char shown[8192];
        services->answerMenu(path.data(), int(path.size()), shown, sizeof shown);
        Click(x, y, right);
        services->answerMenu(nullptr, 0, nullptr, 0);
        return shown;
    }
    std::string Strings()
    {
        std::string all;
        for (const std::string& line : DescribeStrings(session.Instance()))
            all += line + "\n";
        return all;
    }
    // Shows one page of the lower panel through its "PANEL" list (in the header, right of
    // PRESETS).
    void ShowPage(int page)
    {
        ASSERT_EQ(ControlAt(928, 22), "list");
        Menu({page}, 928, 22);
        for (int i = 0; i < 5; ++i)
            Settle();
    }

    CEditorSession session;
    const VelmoExt::AAXPlugin::SEditorHostServices* services = nullptr;
};

// Each control of each page, set as a user sets it, changes its own object of the mixer: a
// switch by a click (and back by a second), a list by a choice from its menu, a knob, a fader
// and a typed-in number by a drag, a text box by typing. Every switch kind of the strips and
// busses is among them.
TEST_F(ProductEditor, EveryControlOfTheSkinReachesItsObjectOfTheMixer)
{
    Open();
    std::set<std::string> reached, switchedBack, edited;
    std::map<std::string, int> kinds;
    int texts = 0;
    for (int page = 0; page < 3; ++page)
    {
        ShowPage(page);
        for (const SControl& control : Controls())
        {
            if (control.kind == "edit")
            {
                const std::string typed = "t" + std::to_string(++texts);
                Click(control.x, control.y);
                services->type((typed + "\n").c_str());
                std::string after = Strings();
                for (int i = 0; i < 50 && after.find(typed) == std::string::npos; ++i)
                {
                    Settle();
                    after = Strings();
                }
                EXPECT_NE(after.find(typed), std::string::npos)
                    << "text box at " << control.x << "," << control.y << "\n" << after;
                edited.insert(control.object);
                continue;
            }
            if (reached.count(control.object) != 0)
                continue;
            AAX_IParameter* parameter = Parameter(control.object);
            ASSERT_NE(parameter, nullptr) << control.object;
            const double before = parameter->GetNormalizedValue();
            if (control.kind == "button")
                Click(control.x, control.y);
            else if (control.kind == "list")
                Menu({before < 0.5 ? parameter->GetNumberOfSteps() - 1 : 0}, control.x, control.y);
            else if (control.kind == "slider")
                Drag(control.x, control.y, 0, before > 0.5 ? 40 : -40);
            else
                Drag(control.x, control.y, 0, before > 0.5 ? 30 : -30);
            const double after = ValueOtherThan(*parameter, before);
            EXPECT_NE(after, before) << control.kind << " " << control.object << " ("
                                     << ParameterNames()[size_t(std::stoi(control.object.substr(9)))] << ") at "
                                     << control.x << "," << control.y;
            reached.insert(control.object);
            ++kinds[control.kind];
            // The counts hide strips and busses whose controls come later.
            if (control.object == "dsp.input3" || control.object == "dsp.input128")
            {
                std::string error;
                ASSERT_TRUE(session.Instance().SetParameter(control.object == "dsp.input3" ? "Inputs" : "Busses",
                                                            control.object == "dsp.input3" ? "8 strips" : "8 busses",
                                                            error))
                    << error;
                Settle();
            }
            if (control.kind == "button")
            {
                Click(control.x, control.y);
                EXPECT_EQ(ValueOtherThan(*parameter, after), before) << "second click on " << control.object;
                switchedBack.insert(ParameterNames()[size_t(std::stoi(control.object.substr(9)))]);
            }
        }
    }
    // Each switch kind: mute, solo, arm, me, others, on, limiter, send, receive, drift, uPnP,
    // dropouts reset, to master, to aux and a slot's bypass.
    for (const char* name : {"IN1 Mute", "IN1 Solo", "IN1 Arm", "IN1->Me", "IN1->Others", "Aux", "Limiter", "B1 Send",
                             "B1 Receive", "B1 Drift Comp", "B1 uPnP Redirect", "B1 Dropouts Reset", "B1->Master",
                             "B1->Aux", "IN1 Bypass 1", "B7 Solo", "B7 Arm", "Self Mute", "Aux Mute"})
        EXPECT_EQ(switchedBack.count(name), 1u) << name;
    // Every parameter a user sets has a control: all but the reserved ones and the host bypass.
    for (size_t n = 1; n < ParameterNames().size(); ++n)
    {
        const std::string& name = ParameterNames()[n];
        if (name.find("Reserved") != std::string::npos || name.rfind("B8", 0) == 0)
            continue;
        EXPECT_EQ(reached.count("dsp.input" + std::to_string(n)), 1u) << name << " has no control";
    }
    // Nickname, 7 hosts and 16 take names; and every kind of control.
    EXPECT_EQ(edited.size(), 24u);
    for (const char* kind : {"knob", "slider", "button", "list", "number"})
        EXPECT_GT(kinds[kind], 0) << kind;
}

// A right click anywhere no control takes, on every panel, labels included, opens the editor's
// own menu.
TEST_F(ProductEditor, ARightClickOnEveryPanelOpensTheEditorsMenu)
{
    Open();
    // Header (a label, the gap beside the title), a strip's panel and its label, the master's,
    // the settings panel and one of its labels, the bus panel and its column labels.
    const struct
    {
        int x, y;
    } points[] = {{300, 22}, {1050, 22}, {140, 60}, {140, 160}, {182, 300}, {878, 60}, {878, 530},
                  {1100, 400}, {1145, 82}, {640, 760}, {143, 560}, {640, 560}};
    for (const auto& point : points)
    {
        ASSERT_EQ(ControlAt(point.x, point.y), "") << point.x << "," << point.y;
        const std::string menu = Menu({}, point.x, point.y, true);
        EXPECT_NE(menu.find("Global Settings..."), std::string::npos) << point.x << "," << point.y << ": " << menu;
        EXPECT_NE(menu.find("MIDI Setup..."), std::string::npos) << point.x << "," << point.y;
    }
}

// The lower panel piles its three pages up in one layer stack, and at (293, 595) the mix page
// has B2's trim knob and the macros page macro 5's knob, where the network page has no control.
// A right click there offers MIDI Learn only for the page shown, and what it learns is that
// page's knob: the pages hidden under or over it take nothing.
TEST_F(ProductEditor, RightClickAndMIDILearnReachOnlyTheShownPage)
{
    Open();
    constexpr int X = 293, Y = 595;
    CInstance& instance = session.Instance();
    VHostTests::CControlChangeBlock block(instance);
    const auto controlChange = [&](uint8_t controller, uint8_t value) {
        block.Send(controller, value);
        for (int i = 0; i < 15; ++i)
            Settle();
    };
    AAX_IParameter* trim = Parameter("dsp.input170");
    AAX_IParameter* macro = Parameter("dsp.input302");
    ASSERT_NE(trim, nullptr);
    ASSERT_NE(macro, nullptr);

    const struct
    {
        int page;
        const char* control;
        uint8_t controller;
    } pages[] = {{0, "", 20}, {1, "knob dsp.input170", 21}, {2, "knob dsp.input302", 22}};
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.page);
        ShowPage(page.page);
        ASSERT_EQ(ControlAt(X, Y), page.control);
        const double trimBefore = trim->GetNormalizedValue(), macroBefore = macro->GetNormalizedValue();
        // Global Settings..., MIDI Setup..., a separator, MIDI Learn, MIDI Learn Once.
        const std::string menu = Menu({4}, X, Y, true);
        EXPECT_NE(menu.find("Global Settings..."), std::string::npos) << menu;
        if (page.page == 0)
        {
            EXPECT_EQ(menu.find("MIDI Learn"), std::string::npos) << menu;
            continue;
        }
        ASSERT_NE(menu.find("MIDI Learn Once"), std::string::npos) << menu;
        controlChange(page.controller, 64); // learned
        controlChange(page.controller, 127);
        AAX_IParameter* learned = page.page == 1 ? trim : macro;
        AAX_IParameter* hidden = page.page == 1 ? macro : trim;
        EXPECT_GT(learned->GetNormalizedValue(), page.page == 1 ? trimBefore : macroBefore);
        EXPECT_EQ(hidden->GetNormalizedValue(), page.page == 1 ? macroBefore : trimBefore);
    }
}

// The name of a control's parameter.
std::string NameOf(const SControl& control)
{
    return ParameterNames()[size_t(std::stoi(control.object.substr(9)))];
}

// Whether a parameter belongs to a strip past the second ("IN3 ..." to "IN8 ...") or to a bus
// past the third ("B3 ..." to "B8 ...").
bool BeyondTheCounts(const std::string& name)
{
    const size_t digit = name.rfind("IN", 0) == 0 ? 2 : name.rfind('B', 0) == 0 ? 1 : std::string::npos;
    return digit != std::string::npos && digit < name.size() && name[digit] >= '3' && name[digit] <= '8' &&
           (digit + 1 == name.size() || name[digit + 1] == ' ' || name[digit + 1] == '-');
}

// INPUTS and BUSSES leave out the strips and busses beyond them; the controls of those that
// stay keep working. The editor is scanned on a 6-point grid (every control is larger) and each
// control met with all strips and busses shown is probed again at its middle.
TEST_F(ProductEditor, StripsAndBussesBeyondTheCountsAreHidden)
{
    constexpr int Step = 6;
    Open();
    std::vector<SControl> all;
    for (const SControl& control : Controls(Step))
        if (control.object.rfind("dsp.input", 0) == 0)
            all.push_back(control);
    const auto find = [&](const std::string& name) {
        for (const SControl& control : all)
            if (NameOf(control) == name)
                return control;
        ADD_FAILURE() << name << " has no control with every strip and bus shown";
        return SControl{};
    };
    find("IN3 Gain");
    const SControl in8Mute = find("IN8 Mute");
    size_t beyond = 0;
    for (const SControl& control : all)
        beyond += BeyondTheCounts(NameOf(control)) ? 1 : 0;
    ASSERT_GT(beyond, 0u);

    std::string error;
    ASSERT_TRUE(session.Instance().SetParameter("Inputs", "2 strips", error)) << error;
    // Three busses: the self strip and two network busses.
    ASSERT_TRUE(session.Instance().SetParameter("Busses", "3 busses", error)) << error;
    // Where each control beyond the counts was, it answers no more (once the editor has caught up).
    const auto stillAnswering = [&] {
        std::vector<std::string> answering;
        for (const SControl& control : all)
            if (BeyondTheCounts(NameOf(control)) &&
                ControlAt(control.x, control.y) == control.kind + " " + control.object)
                answering.push_back(NameOf(control) + " at " + std::to_string(control.x) + "," +
                                    std::to_string(control.y));
        return answering;
    };
    for (int i = 0; i < 50 && !stillAnswering().empty(); ++i)
        Settle();
    EXPECT_EQ(stillAnswering(), std::vector<std::string>{});
    std::set<std::string> names;
    for (const SControl& control : Controls(Step))
        if (control.object.rfind("dsp.input", 0) == 0)
            names.insert(NameOf(control));
    for (const char* name : {"IN1 Gain", "IN2 Gain", "IN2 Mute", "B1 Send", "B2 Send", "Master Gain"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const std::string& name : names)
        EXPECT_FALSE(BeyondTheCounts(name)) << name << " is still shown";

    ASSERT_TRUE(session.Instance().SetParameter("Inputs", "8 strips", error)) << error;
    const std::string in8MuteText = in8Mute.kind + " " + in8Mute.object;
    for (int i = 0; i < 50 && ControlAt(in8Mute.x, in8Mute.y) != in8MuteText; ++i)
        Settle();
    EXPECT_EQ(ControlAt(in8Mute.x, in8Mute.y), in8MuteText);
}

} // namespace ProductEditorTests

namespace ProductEditorTests
{

// IN1's first slot: its name (a click opens its menu).
constexpr int SlotX = 128, SlotY = 82;

// The labels of a menu's top level, one a line (a separator is an empty line).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

int IndexOf(const std::vector<std::string>& lines, const std::string& label)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == label)
            return int(i);
    return -1;
}

// The parameter values ("p<n>" = value) of the first built-in plug-in of `pluginId` in the
// mixer's state as the host stores it (its own state sits escaped in an attribute).
std::map<std::string, std::string> HostedParameters(CInstance& instance, const std::string& pluginId)
{
    AAX_CTypeID id = 0;
    uint32_t size = 0;
    std::map<std::string, std::string> values;
    AAX_IEffectParameters& parameters = *instance.Parameters();
    if (parameters.GetChunkIDFromIndex(1, &id) != AAX_SUCCESS || parameters.GetChunkSize(id, &size) != AAX_SUCCESS)
        return values;
    std::vector<char> bytes(size + 1, '\0');
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    if (parameters.GetChunk(id, chunk) != AAX_SUCCESS)
        return values;
    const std::string text = chunk->fData;
    const size_t plugin = text.find("pluginID=\"" + pluginId);
    const size_t params = text.find("inputParams", plugin);
    const size_t end = text.find("&gt;", params);
    if (plugin == std::string::npos || params == std::string::npos || end == std::string::npos)
        return values;
    std::istringstream attributes(text.substr(params, end - params));
    std::string attribute;
    while (attributes >> attribute)
        if (const size_t equals = attribute.find("=&quot;"); equals != std::string::npos && attribute[0] == 'p')
            values[attribute.substr(0, equals)] = attribute.substr(equals + 7, attribute.size() - equals - 13);
    return values;
}

// Chorus in IN1's first slot: its menu offers what the slot's objects allow (editor, centre,
// maps, learn, MIDI routing, rename, colour); "Show Editor" opens the generic editor (the
// built-in effect has none of its own), whose Rate knob, dragged, changes the Chorus's "Rate"
// in the mixer; mapped to a macro from the slot menu, Rate follows the macro's knob.
TEST_F(ProductEditor, ABuiltInEffectIsEditedInTheGenericEditorFromItsSlotMenu)
{
    std::string error;
    ASSERT_TRUE(SetSlot(session.Instance(), "IN1 Slot 1=Chorus", error)) << error;
    Open();
    ASSERT_EQ(ControlAt(SlotX, SlotY), "action");
    const std::string menu = Menu({}, SlotX, SlotY);
    const std::vector<std::string> items = Lines(menu);
    for (const char* item : {"Show Editor", "Bypass", "Center Editor", "Params Map", "MIDI Input", "MIDI Output",
                             "Rename...", "Select Color...", "Load VST...", "Remove Plug-in"})
        EXPECT_GE(IndexOf(items, item), 0) << item << "\n" << menu;
    for (const char* item : {"  Map All Params", "  Learn Mode (Off)", "  Rate", "  Host MIDI In", "  Host MIDI Out"})
        EXPECT_GE(IndexOf(items, item), 0) << item;

    const auto topLevel = [&](const std::string& label) {
        int index = 0;
        for (const std::string& line : items)
        {
            if (line == label)
                return index;
            if (line.rfind("  ", 0) != 0)
                ++index;
        }
        return -1;
    };
    // The generic editor's skin opens without a report box: it names no attribute that its
    // elements do not know.
    char box[4096] = "";
    services->answerModal(MessageBoxKind, 1, nullptr, box, sizeof box);
    Menu({topLevel("Show Editor")}, SlotX, SlotY);
    services->run(200);
    services->answerModal(-1, 0, nullptr, nullptr, 0);
    EXPECT_STREQ(box, "");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(services->findWindow("IN1 Slot 1 - Chorus", &x, &y, &width, &height));
    // Sized to its controls (two rows of them), not to the room seventy would take.
    EXPECT_GT(width, 300);
    EXPECT_LE(width, 892);
    EXPECT_GT(height, 100);
    EXPECT_LT(height, 300);

    // Chorus's parameters: Bypass, Delay, Depth, Rate, ...: Rate is the fourth, a knob.
    int knobX = -1, knobY = -1;
    for (int j = 0; j < height && knobX < 0; j += 3)
        for (int i = 0; i < width && knobX < 0; i += 3)
            if (ControlAt(x + i, y + j) == "knob dsp.input3")
                knobX = x + i + 8, knobY = y + j + 8;
    ASSERT_GE(knobX, 0) << "no Rate knob";
    EXPECT_EQ(ControlAt(x + 20, y + 10), "");
    constexpr char Chorus[] = "{CB42E04B-F771-4880-82AC-57A284CDB8D0}";
    const auto before = HostedParameters(session.Instance(), Chorus);
    ASSERT_GT(before.count("p3"), 0u);
    Drag(knobX, knobY, 0, -40);
    services->run(100);
    const auto after = HostedParameters(session.Instance(), Chorus);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, value] : before)
        if (name == "p3")
            EXPECT_NE(after.at(name), value) << "Rate";
        else
            EXPECT_EQ(after.at(name), value) << name;

    // "Params Map", "Rate": the slot's map gives Chorus's Rate to the first macro control,
    // whose knob on the Macros page then moves it.
    const int map = topLevel("Params Map");
    ASSERT_GE(map, 0);
    Menu({map, 7}, SlotX, SlotY); // Map All, Learn, Reset, a separator, Bypass, Delay, Depth, Rate
    EXPECT_NE(Menu({}, SlotX, SlotY).find("  Rate (Control 01)"), std::string::npos);
    ShowPage(2);
    const auto mappedRate = HostedParameters(session.Instance(), Chorus).at("p3");
    for (const SControl& control : Controls())
        if (control.object == "dsp.input298")
            Drag(control.x, control.y, 0, -40);
    for (int i = 0; i < 50 && HostedParameters(session.Instance(), Chorus).at("p3") == mappedRate; ++i)
        Settle();
    EXPECT_NE(HostedParameters(session.Instance(), Chorus).at("p3"), mappedRate) << "macro";
}

// The index of a top-level item of a menu as listed (submenus' items are indented).
int TopLevelIndex(const std::string& menu, const std::string& label)
{
    int index = 0;
    for (const std::string& line : Lines(menu))
    {
        if (line == label || line == label + " (greyed)")
            return index;
        if (line.rfind("  ", 0) != 0)
            ++index;
    }
    return -1;
}

// "Select Color..." of a slot's menu: the colour chosen shows as the colour of the slot's
// name; dismissing the dialog later keeps it (the dialog starts from it).
TEST_F(ProductEditor, ASlotsChosenColourShowsInItsName)
{
    std::string error;
    ASSERT_TRUE(SetSlot(session.Instance(), "IN1 Slot 1=Chorus", error)) << error;
    Open();
    Velmo::Tests::CTemporaryFolder folder;
    // Pixels of the slot's name that are clearly red.
    const auto redPixels = [&] {
        const std::string png = folder / "editor.png";
        EXPECT_TRUE(session.WritePNG(png));
        Velmo::Graphics::PNGPixels pixels;
        std::string problem;
        EXPECT_TRUE(Velmo::Graphics::DecodePNGFile(png.c_str(), pixels, &problem)) << problem;
        int red = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.bytes.get());
        for (int y = SlotY - 7; y < SlotY + 7; ++y)
            for (int x = SlotX - 28; x < SlotX + 28; ++x)
            {
                // Premultiplied BGRA, opaque here.
                const uint8_t* p = bytes + (size_t(y) * size_t(pixels.width) + size_t(x)) * 4;
                if (p[2] > 150 && p[1] < 80 && p[0] < 80)
                    ++red;
            }
        return red;
    };
    EXPECT_EQ(redPixels(), 0);
    const int item = TopLevelIndex(Menu({}, SlotX, SlotY), "Select Color...");
    ASSERT_GE(item, 0);
    constexpr int ColorKind = 5;
    char shown[256];
    services->answerModal(ColorKind, 0x0000FF, nullptr, shown, sizeof shown);
    Menu({item}, SlotX, SlotY);
    Settle();
    EXPECT_STREQ(shown, "Color");
    EXPECT_GT(redPixels(), 5);
    // Dismissed: the colour it started from, the red, stays.
    services->answerModal(-1, 0, nullptr, nullptr, 0);
    Menu({item}, SlotX, SlotY);
    Settle();
    EXPECT_GT(redPixels(), 5);
}

// "Load VST..." from an empty slot's menu: a file that is not a plug-in is told in the
// "Error Loading the Plug-In" box and leaves the slot empty; the test shell of three plug-ins
// asks which to insert ("VST Plug-In Shell - Select"), and the second one chosen fills the slot
// and shows the generic editor, having none of its own.
TEST_F(ProductEditor, LoadingAPluginFileTellsAnErrorAndAsksWhichPluginOfAShell)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string junk = folder / "junk.so";
    std::ofstream(junk) << "not a plug-in";
    const std::string shell = folder / "VST2TestShell.so";
    fs::copy_file(std::string(VELMO_TEST_MODULES_DIR) + "/VST2TestShell.so", shell);
    Open();
    const int load = TopLevelIndex(Menu({}, SlotX, SlotY), "Load VST...");
    ASSERT_GE(load, 0);

    char shown[4096];
    services->answerModal(FileOpenKind, 0, junk.c_str(), shown, sizeof shown);
    services->answerModal(MessageBoxKind, 1, nullptr, shown, sizeof shown);
    Menu({load}, SlotX, SlotY);
    EXPECT_NE(std::string(shown).find("Error Loading the Plug-In"), std::string::npos) << shown;
    EXPECT_NE(std::string(shown).find("Could not load \"junk\""), std::string::npos) << shown;
    EXPECT_EQ(DescribeSlots(session.Instance()).at(0).kind, "");

    services->answerModal(-1, 0, nullptr, nullptr, 0);
    services->answerModal(FileOpenKind, 0, shell.c_str(), shown, sizeof shown);
    services->answerModal(WindowKind, 1, nullptr, shown, sizeof shown);
    Menu({load}, SlotX, SlotY);
    EXPECT_NE(std::string(shown).find("VST Plug-In Shell - Select"), std::string::npos) << shown;
    const SSlotInfo slot = DescribeSlots(session.Instance()).at(0);
    EXPECT_EQ(slot.kind, "vst");
    EXPECT_EQ(slot.name, "Shell Two") << slot.plugin;
    Settle();
    const std::string menu = Menu({}, SlotX, SlotY);
    // Running: its editor opened with it, and its presets are offered.
    EXPECT_EQ(Lines(menu).at(0), "Hide Editor") << menu;
    EXPECT_NE(menu.find("  Bright"), std::string::npos) << menu;
    // The test plug-in has no editor of its own: its window shows the generic one.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(services->findWindow("Shell Two", &x, &y, &width, &height));
    EXPECT_GT(width, 80);
    EXPECT_LT(width, 892);
    EXPECT_LT(height, 666);
}

// "Save Preset..." of the presets menu proposes the user's presets folder (a name alone lands
// there); the preset is then listed in the menu's "Presets" sub-menu and, chosen, brings the
// state back. The folder is the user's, not the module's data folder beside the module.
TEST_F(ProductEditor, APresetSavedFromThePresetsMenuAppearsInItAndLoadsBack)
{
    const std::string name = "Saved by test " + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(session.Instance().SetParameter("IN1 Gain", "+6 dB", error)) << error;
    session.Instance().Pump();
    Open();
    constexpr int PresetsX = 798, PresetsY = 22;
    const std::string menu = Menu({}, PresetsX, PresetsY);
    // The labelled sub-menu of the presets' folders, a separator, then "Save Preset...".
    EXPECT_EQ(TopLevelIndex(menu, "Presets"), 0) << menu;
    const int save = TopLevelIndex(menu, "Save Preset...");
    ASSERT_EQ(save, 2) << menu;

    char shown[1024];
    services->answerModal(FileSaveKind, 0, name.c_str(), shown, sizeof shown);
    Menu({save}, PresetsX, PresetsY);
    EXPECT_NE(std::string(shown).find("Save Preset File"), std::string::npos) << shown;

    ASSERT_TRUE(session.Instance().SetParameter("IN1 Gain", "+0 dB", error)) << error;
    session.Instance().Pump();
    const std::string listed = Menu({}, PresetsX, PresetsY);
    // Its place in the sub-menu, among the user's other presets.
    int item = -1;
    for (const std::string& line : Lines(listed))
        if (line.rfind("  ", 0) == 0)
        {
            ++item;
            if (line == "  " + name)
                break;
        }
        else if (item >= 0 || line != "Presets")
            break;
    ASSERT_NE(listed.find("  " + name + "\n"), std::string::npos) << listed;
    Menu({0, item}, PresetsX, PresetsY);
    std::string value;
    session.Instance().FindParameter("IN1 Gain")->GetValueString(32, &value);
    EXPECT_EQ(value, "+6.0 dB");

    // Where it went: the user's presets folder, which the state names as the preset's root
    // (0 the factory's, 1 the user's).
    Velmo::Tests::CTemporaryFolder folder;
    const std::string state = folder / "after-preset.state";
    ASSERT_TRUE(session.Instance().SaveState(state, error)) << error;
    std::ifstream file(state, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const size_t at = text.find("currentPresetFilePath=");
    EXPECT_NE(text.find("currentPresetFilePath=\"" + name + ".preset\""), std::string::npos)
        << (at == std::string::npos ? std::string("(none)") : text.substr(at, 200));
    EXPECT_NE(text.find("currentPresetFileRoot=\"1\""), std::string::npos);
    const std::string saved = Velmo::Tests::FindSavedPreset(name + ".preset");
    EXPECT_FALSE(saved.empty());
    EXPECT_FALSE(fs::exists(fs::path(VHOST_TEST_MODULE).parent_path() / "QXGainhall data" / "Presets" / (name + ".preset")));
    if (!saved.empty())
        fs::remove(saved);
}

// The README's picture of the editor (docs/editor.png, made by scripts/editor-picture) is the
// editor as the skin draws it now: a changed skin needs a new picture.
TEST(ProductEditorPicture, TheReadmePictureShowsTheEditorAsItIsNow)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string fresh = folder / "editor.png";
    std::ostringstream out, err;
    ASSERT_EQ(RunCommandLine({"snapshot", VHOST_TEST_MODULE, fresh, "--set", "Inputs=8 strips", "--set",
                              "Busses=8 busses"},
                             out, err),
              0)
        << err.str();
    const std::string kept = std::string(VELMO_TEST_DATA_DIR) + "/../../docs/editor.png";
    Velmo::Graphics::PNGPixels now, readme;
    std::string error;
    ASSERT_TRUE(Velmo::Graphics::DecodePNGFile(fresh.c_str(), now, &error)) << error;
    ASSERT_TRUE(Velmo::Graphics::DecodePNGFile(kept.c_str(), readme, &error)) << error << " (run scripts/editor-picture)";
    ASSERT_EQ(now.width, readme.width);
    ASSERT_EQ(now.height, readme.height);
    const auto* a = reinterpret_cast<const uint8_t*>(now.bytes.get());
    const auto* b = reinterpret_cast<const uint8_t*>(readme.bytes.get());
    size_t differing = 0;
    for (size_t i = 0; i < size_t(now.width) * size_t(now.height) * 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 8)
            ++differing;
    EXPECT_EQ(differing, 0u) << "docs/editor.png is stale: run scripts/editor-picture";
}

} // namespace ProductEditorTests
