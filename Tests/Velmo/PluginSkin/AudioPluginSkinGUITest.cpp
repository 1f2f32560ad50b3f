// The plug-in skin GUI in process: the skin file it picks (and its fallback when the chosen one
// is gone), the "Global Settings" dialog played by the modal answerer and written to
// "global.pref", the user's switch for the script function "system" and the one folder its scripts
// may write, its idle timer meeting the audio thread, and a host's custom widget tag driven by
// mouse input through the window.

#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/LoggedMessages.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/AppEngine/CustomWidget.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/Audio/Plugin/GUI/PluginSettingsDialog.h"
#include "Velmo/Core/Command.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"
#include "Velmo/Audio/Plugin/PluginSkinEditor.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"
#include "Velmo/PluginSkin/PluginSkinTestSupport.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/HistoryManager.h"
#include "Velmo/Serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Velmo;
using Audio::Plugin::CAudioPluginDefaultSettings;
using Audio::Plugin::CAudioPluginSkinGUI;
using Audio::Plugin::CGUIConnections;

namespace
{

class CSkinDataPath : public Tests::CTestDataPath
{
public:
    explicit CSkinDataPath(const std::string& root) : CTestDataPath(root), skin(root + "data/Skins/default.xml") {}
    const char* GetDefaultSkinFilePath() const override { return skin.c_str(); }
    std::string skin;
};

class CIdleCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    std::atomic<int> count{0};
};

// Tabs to a form's control and presses Space, as a person does; the keys run in order with
// what else the answerer posts, once it has returned to the form's modal run.
void PressWithKeys(Win32::HWND form, int id)
{
    const Win32::HWND control = Win32::GetDlgItem(form, id);
    EXPECT_TRUE(Win32::PostTabsTo(form, control)) << id;
    Win32::PostFormKey(control, Win32::VK_SPACE);
    Win32::PostMessageW(control, Win32::WM_KEYUP, Win32::WPARAM(Win32::VK_SPACE), Win32::LPARAM(0xC0000001));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CFakeHistory : public Serialization::IHistoryManager
{
public:
    bool CanRedo() const override { return false; }
    bool CanUndo() const override { return saves > 0; }
    void Redo() override {}
    void Undo() override {}
    void SaveState() override { ++saves; }
    void UpdateState() override {}
    void Clear() override {}
    bool IsRestoring() const override { return restoring; }
    Core::IEventProvider& GetRedoChangedEvent() override { return redo; }
    Core::IEventProvider& GetUndoChangedEvent() override { return undo; }

    int saves = 0;
    bool restoring = false;
    Core::CEventProvider redo, undo;
};

const char* const SmallSkin = "<SKIN width='64' height='32' background_color='#405060'/>";
// A skin with one persistent value, "p" (default 0.25).
const char* const PersistentSkin =
    "<SKIN width='64' height='32'><MODEL><PARAM id='p' min='0' max='1' default='0.25' persistent='true'/></MODEL></SKIN>";

// The value "p" of the GUI's skin (null when the skin has none).
DataModel::ICaptureParam* PersistentParam(CAudioPluginSkinGUI& gui)
{
    Runtime::IDynamicObject* object = gui.GetSkinWidget().GetSkinData().GetSkinModel().GetObjects().Find("p");
    return object != nullptr
               ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
               : nullptr;
}

class AudioPluginSkinGUI : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.WriteFile("data/Skins/default.xml", SmallSkin);
        CoreUtilities::SetDiagnosticLog(&log);
        Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) { return Win32::ModalAnswer{}; });
        record.defaultSettings = &settings;
        record.dataPaths = &paths;
        record.idleCommand = &idle;
        host.SetSize(Core::C2DSize(100, 100));
        ASSERT_TRUE(host.Create(nullptr));
    }
    void TearDown() override
    {
        gui.Close();
        host.Destroy();
        Win32::Testing::SetModalAnswerer({});
        CoreUtilities::SetDiagnosticLog(nullptr);
        AngelScriptEngine::CASEngine::SetSystemCommandEnabled(false);
        AngelScriptEngine::ResetScriptFileRoots();
    }
    // The menus a right click at the screen point (x, y) opens, each dismissed.
    std::vector<std::string> RightClickMenus(int x, int y)
    {
        std::vector<std::string> menus;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            if (request.kind == Win32::ModalKind::Menu)
                menus.push_back(request.text);
            return Win32::ModalAnswer{}; // dismissed
        });
        Win32::Testing::MoveMouse(x, y);
        Win32::Testing::PressMouseButton(1, true);
        Win32::Testing::PressMouseButton(1, false);
        Win32::MSG msg{};
        while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
            Win32::DispatchMessageW(&msg);
        Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) { return Win32::ModalAnswer{}; });
        return menus;
    }
    std::string Messages() const { return Velmo::Tests::LoggedMessages(log); }

    Tests::CTemporaryFolder folder;
    CSkinDataPath paths{folder.Path() + "/"};
    CAudioPluginDefaultSettings settings{&paths};
    CoreUtilities::CMemMessageLog log;
    CIdleCounter idle;
    CGUIConnections record;
    GUI::CFrameWindow host;
    CAudioPluginSkinGUI gui;
};

TEST_F(AudioPluginSkinGUI, ShowsTheSettingsSkinAndFallsBackToTheDefaultWhenItIsGone)
{
    folder.WriteFile("mine.xml", "<SKIN width='80' height='40'/>");
    settings.SetSkinFile((folder / "mine.xml").c_str());
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), folder / "mine.xml");
    EXPECT_EQ(gui.GetSize(), Core::C2DSize(80, 40));
    EXPECT_EQ(Messages().find("does not exist"), std::string::npos);

    // The chosen file goes away: the next open shows the default skin and says why.
    std::remove((folder / "mine.xml").c_str());
    gui.Close();
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), paths.skin);
    EXPECT_EQ(gui.GetSize(), Core::C2DSize(64, 32));
    EXPECT_NE(Messages().find("the skin file \"" + (folder / "mine.xml") + "\" does not exist; the default skin"),
              std::string::npos)
        << Messages();

    // A scale factor lays the skin out again, and its owner may choose a skin of its own.
    EXPECT_TRUE(gui.SetScaleFactor(2.0));
    EXPECT_EQ(gui.GetSize(), Core::C2DSize(128, 64));
    folder.WriteFile("other.xml", "<SKIN width='10' height='12'/>");
    gui.SetSkinFile((folder / "other.xml").c_str());
    EXPECT_EQ(gui.GetLoadedSkinFile(), folder / "other.xml");
}

TEST_F(AudioPluginSkinGUI, AChosenSkinThatFailsToLoadGivesWayToTheDefaultWithItsReportShown)
{
    std::vector<std::string> boxes;
    std::vector<Win32::HWND> owners;
    Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
        boxes.push_back(request.text);
        owners.push_back(request.window);
        return Win32::ModalAnswer{};
    });
    mkdir((folder / "folder.xml").c_str(), 0700);
    const struct
    {
        std::string file;
        std::string report;
    } cases[] = {
        {"broken.xml", "There were errors while loading broken.xml"},
        {"hostile.xml", "Skin too large"},
        {"folder.xml", "not a regular file"},
    };
    folder.WriteFile("broken.xml", "<SKIN><MODEL><PARAM id='p'/></MODEL>");
    folder.WriteFile("hostile.xml", "<SKIN><REPEAT count='65536'><REPEAT count='65536'/></REPEAT></SKIN>");
    gui.Connect(&record);
    for (const auto& c : cases)
    {
        boxes.clear();
        owners.clear();
        settings.SetSkinFile((folder / c.file).c_str());
        gui.Close();
        ASSERT_TRUE(gui.Open(host.GetNativeHandle())) << c.file;
        EXPECT_EQ(gui.GetLoadedSkinFile(), paths.skin) << c.file;
        EXPECT_EQ(gui.GetSize(), Core::C2DSize(64, 32));
        ASSERT_FALSE(boxes.empty()) << c.file;
        EXPECT_NE(boxes.front().find(c.report), std::string::npos) << boxes.front();
        EXPECT_EQ(owners.front(), host.GetNativeHandle()) << c.file; // over the editor's window
        EXPECT_NE(Messages().find("the skin \"" + (folder / c.file) + "\" failed to load; the default skin"),
                  std::string::npos)
            << Messages();
    }
    // The default skin is up: its right click reaches "Global Settings..." to choose again.
    Win32::ShowWindow(host.GetNativeHandle(), Win32::SW_SHOW);
    boxes.clear();
    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(gui.GetWindow(), &origin);
    Win32::Testing::MoveMouse(origin.x + 10, origin.y + 10);
    Win32::Testing::PressMouseButton(1, true);
    Win32::Testing::PressMouseButton(1, false);
    Win32::MSG msg{};
    while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
        Win32::DispatchMessageW(&msg);
    Win32::Testing::ResetInput();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("Global Settings..."), std::string::npos) << boxes[0];
}

TEST_F(AudioPluginSkinGUI, TheIdleTimerRunsTheInternalsIdleCommandWhileOpen)
{
    gui.Connect(&record);
    Win32::Testing::SetVirtualClock(true);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    for (int i = 0; i < 10; ++i)
    {
        Win32::Testing::AdvanceVirtualClock(50);
        Win32::MSG msg{};
        while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
            Win32::DispatchMessageW(&msg);
    }
    const int whileOpen = idle.count;
    EXPECT_GE(whileOpen, 5);
    gui.Close();
    Win32::Testing::AdvanceVirtualClock(500);
    Win32::MSG msg{};
    while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
        Win32::DispatchMessageW(&msg);
    EXPECT_EQ(idle.count, whileOpen);
    Win32::Testing::SetVirtualClock(false);
}

// The dialog is played by the answerer: it fills the fields and presses OK (or Cancel).
TEST_F(AudioPluginSkinGUI, GlobalSettingsDialogWritesGlobalPrefWhenConfirmed)
{
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    // Dismissed, confirmed, then confirmed with a rate out of range (kept, with a log line).
    const struct
    {
        bool confirm;
        const char* rate;
    } rounds[] = {{false, "25"}, {true, "25"}, {true, "0"}};
    for (const auto& round : rounds)
    {
        const bool confirm = round.confirm;
        const char* const rate = round.rate;
        std::string seenSkin;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            Win32::ModalAnswer answer;
            if (request.text != "Global Settings" || request.window == nullptr)
                return answer; // cancel anything else
            char text[512] = {};
            Win32::GetDlgItemTextA(request.window, Audio::Plugin::CPluginSettingsDialog::SkinFileId, text, sizeof(text));
            seenSkin = text;
            Win32::SetDlgItemTextA(request.window, Audio::Plugin::CPluginSettingsDialog::RefreshRateId, rate);
            if (!settings.IsMidiOutForInputParamsEnabled())
                PressWithKeys(request.window, Audio::Plugin::CPluginSettingsDialog::MidiOutId);
            Win32::PostMessageW(request.window, Win32::WM_COMMAND, confirm ? 1 : 2, 0);
            answer.action = Win32::ModalAnswer::Action::Wait;
            return answer;
        });
        EXPECT_EQ(gui.ShowSettingsDialog(), confirm);
        EXPECT_EQ(seenSkin, paths.skin); // the settings' skin file is the default one
        const std::string pref = ReadFile(paths.settings);
        if (!confirm)
        {
            EXPECT_TRUE(pref.empty()) << pref;
            EXPECT_EQ(settings.GetOutputRefreshRate(), 50.0);
            continue;
        }
        EXPECT_EQ(settings.GetOutputRefreshRate(), 25.0);
        EXPECT_TRUE(settings.IsMidiOutForInputParamsEnabled());
        EXPECT_NE(pref.find("<GlobalSettings"), std::string::npos) << pref;
        EXPECT_NE(pref.find("outputRefreshRate=\"25"), std::string::npos) << pref;
        EXPECT_NE(pref.find("midiOutForInputParamsEnabled=\"1\""), std::string::npos) << pref;
    }
    EXPECT_NE(Messages().find("Output refresh rate: \"0\" is not a number from 1 to 200; 25 is kept"),
              std::string::npos)
        << Messages();
}

// A skin path typed into "Global Settings": a relative one is taken inside the module's data
// folder (as "Skins/default.xml" names the default skin) and kept whole in the settings, and
// the skin shown follows at once. A path that does not exist shows the default skin, said once.
TEST_F(AudioPluginSkinGUI, GlobalSettingsTakesRelativeSkinPathsInsideTheDataFolder)
{
    folder.WriteFile("data/Skins/other.xml", "<SKIN width='70' height='30'/>");
    const std::string data = paths.GetDataPath();
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    const struct
    {
        const char* typed;
        std::string stored;
        std::string shown;
        int missingLines;
    } cases[] = {
        {"Skins/default.xml", data + "/Skins/default.xml", paths.skin, 0},
        {"Skins/other.xml", data + "/Skins/other.xml", data + "/Skins/other.xml", 0},
        {"./Skins/../Skins/default.xml", data + "/Skins/default.xml", paths.skin, 0},
        {"Skins/none.xml", data + "/Skins/none.xml", paths.skin, 1},
        {"/nonexistent-velmo-skin/none.xml", "/nonexistent-velmo-skin/none.xml", paths.skin, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        log.ClearMessages();
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            Win32::ModalAnswer answer;
            if (request.text != "Global Settings" || request.window == nullptr)
                return answer;
            Win32::SetDlgItemTextA(request.window, Audio::Plugin::CPluginSettingsDialog::SkinFileId, c.typed);
            Win32::PostMessageW(request.window, Win32::WM_COMMAND, 1, 0);
            answer.action = Win32::ModalAnswer::Action::Wait;
            return answer;
        });
        ASSERT_TRUE(gui.ShowSettingsDialog());
        char* text = nullptr;
        settings.GetSkinFile(&text);
        EXPECT_EQ(std::string(text ? text : ""), c.stored);
        delete[] text;
        EXPECT_EQ(gui.GetLoadedSkinFile(), c.shown);
        const std::string messages = Messages();
        int lines = 0;
        for (size_t at = messages.find("does not exist"); at != std::string::npos;
             at = messages.find("does not exist", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.missingLines) << messages;
    }
}

// "system" stays off unless "global.pref" turns it on; the GUI hands the switch to the
// script engine each time it builds its skin.
TEST_F(AudioPluginSkinGUI, ScriptSystemFunctionFollowsTheUsersSetting)
{
    const struct
    {
        const char* attribute;
        bool expected;
    } cases[] = {{"", false}, {" scriptSystemCommandEnabled=\"0\"", false}, {" scriptSystemCommandEnabled=\"1\"", true}};
    for (const auto& c : cases)
    {
        folder.WriteFile("user/global.pref", std::string("<GlobalSettings version=\"4\"") + c.attribute + "/>");
        AngelScriptEngine::CASEngine::SetSystemCommandEnabled(!c.expected);
        settings.Load();
        EXPECT_EQ(settings.IsScriptSystemCommandEnabled(), c.expected) << c.attribute;
        gui.Connect(&record);
        ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
        EXPECT_EQ(AngelScriptEngine::CASEngine::IsSystemCommandEnabled(), c.expected) << c.attribute;
        gui.Close();
        // Written back only while on.
        settings.Save();
        EXPECT_EQ(ReadFile(paths.settings).find("scriptSystemCommandEnabled=\"1\"") != std::string::npos, c.expected);
    }
}

// The skin's scripts write only into the skin's own data folder below the plug-in's user data
// folder: never beside its skins, global.pref or the user's documents.
TEST_F(AudioPluginSkinGUI, ScriptsWriteOnlyIntoTheSkinsDataFolder)
{
    for (const char* name : {"data", "user", "documents", "elsewhere"})
        std::filesystem::create_directories(folder / name);
    std::string calls = " int own = w(\"written.txt\");";
    for (const char* name : {"data", "user", "documents", "elsewhere"})
        calls += std::string(" int ") + name + " = w(\"" + (folder / name) + "/written.txt\");";
    folder.WriteFile("data/Skins/default.xml",
                     "<SKIN width='64' height='32'><SCRIPT script='int w(string p) { try { file f;"
                     " int r = f.open(p, \"w\"); f.writeString(\"x\"); f.close(); return r; } catch { return -2; } }" +
                         calls + "'/></SKIN>");
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle())) << Messages();
    gui.Close();
    for (const char* name : {"data", "user", "documents", "elsewhere"})
        EXPECT_FALSE(std::filesystem::exists(folder / name + "/written.txt")) << name << "\n" << Messages();
    const std::string own = AppEngine::GetSkinDataFolder(folder / "data/Skins/default.xml", false);
    EXPECT_EQ(own.rfind(folder / "user/Skin data/Skins-", 0), 0u) << own;
    EXPECT_TRUE(std::filesystem::exists(own + "/written.txt")) << Messages();
}

// State loads told from another thread (as the host's threads do) meet the GUI timer that
// runs the idle command and the skin's timers.
TEST_F(AudioPluginSkinGUI, StateLoadNoticesFromAnotherThreadMeetTheGUITimer)
{
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        while (!stop && loads < 2000)
        {
            gui.BeginStateLoad();
            gui.EndStateLoad();
            ++loads;
        }
    });
    Win32::Testing::SetVirtualClock(true);
    // Until both sides did enough of their work (bounded).
    for (int i = 0; (i < 200 || loads < 200) && i < 200000; ++i)
    {
        Win32::Testing::AdvanceVirtualClock(50);
        Win32::MSG msg{};
        while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
            Win32::DispatchMessageW(&msg);
    }
    stop = true;
    loader.join();
    Win32::MSG msg{};
    while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
        Win32::DispatchMessageW(&msg);
    Win32::Testing::SetVirtualClock(false);
    EXPECT_GE(idle.count, 100);
    EXPECT_GT(loads, 0);
}

// The skin's persistent values are the GUI's state; a state being loaded is no user change.
TEST_F(AudioPluginSkinGUI, StateRoundTripsAndALoadIsNoUserChange)
{
    folder.WriteFile("data/Skins/default.xml",
                     "<SKIN width='64' height='32'><MODEL><PARAM id='p' min='0' max='1' default='0.25' persistent='true'/></MODEL></SKIN>");
    CIdleCounter changes;
    gui.GetStateChangedEvent().AddListener(changes);
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    Runtime::IDynamicObject* object = gui.GetSkinWidget().GetSkinData().GetSkinModel().GetObjects().Find("p");
    ASSERT_NE(object, nullptr);
    auto* p = static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam));
    ASSERT_NE(p, nullptr);
    p->SetValue(0.5);
    EXPECT_GE(changes.count, 1);

    Serialization::CMemDataObject saved;
    ASSERT_TRUE(gui.Serialize(saved));
    p->SetValue(0.9);
    const int before = changes.count;
    gui.BeginStateLoad();
    EXPECT_TRUE(gui.DeSerialize(saved));
    gui.EndStateLoad();
    EXPECT_EQ(p->GetValue(), 0.5);
    EXPECT_EQ(changes.count, before);

    // A plug-in state without "GUI": the skin's defaults.
    Serialization::CEmptyDataObject empty;
    EXPECT_TRUE(gui.DeSerialize(empty));
    EXPECT_EQ(p->GetValue(), 0.25);
    gui.GetStateChangedEvent().RemoveListener(changes);
}

// The plug-in's custom property initializer reaches the skin model that registers the skin's
// objects, from the widget's creation on and through every later connection.
TEST_F(AudioPluginSkinGUI, TheSkinModelGetsThePluginsPropertyInitializer)
{
    struct SInitFactory : DataModel::Objects::ICustomPropertyInitFactory
    {
        DataModel::Objects::ICustomPropertyInit* Create() override { return nullptr; }
    } first, second;
    record.customPropertyInitFactory = &first;
    gui.Connect(&record);
    EXPECT_EQ(gui.GetSkinWidget().GetSkinData().GetSkinModel().GetPropertyInitializer(), &first);
    record.customPropertyInitFactory = &second;
    gui.Connect(&record);
    EXPECT_EQ(gui.GetSkinWidget().GetSkinData().GetSkinModel().GetPropertyInitializer(), &second);
    gui.Connect(nullptr);
    EXPECT_EQ(gui.GetSkinWidget().GetSkinData().GetSkinModel().GetPropertyInitializer(), nullptr);
}

// A host saves and restores the state of an instance whose editor never opened: the GUI keeps
// it as data (it makes no skin widget for it), and the editor shows it when it opens.
TEST_F(AudioPluginSkinGUI, StateWithoutAnEditorIsKeptAndShowsWhenTheEditorOpens)
{
    folder.WriteFile("data/Skins/default.xml", PersistentSkin);
    Serialization::CMemDataObject saved;
    {
        CAudioPluginSkinGUI source;
        source.Connect(&record);
        ASSERT_TRUE(source.Open(host.GetNativeHandle()));
        ASSERT_NE(PersistentParam(source), nullptr);
        PersistentParam(source)->SetValue(0.5);
        ASSERT_TRUE(source.Serialize(saved));
    }
    gui.Connect(&record);
    EXPECT_TRUE(gui.DeSerialize(saved));
    Serialization::CMemDataObject again;
    EXPECT_TRUE(gui.Serialize(again));
    EXPECT_FALSE(gui.HasSkinWidget());
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    ASSERT_NE(PersistentParam(gui), nullptr);
    EXPECT_EQ(PersistentParam(gui)->GetValue(), 0.5);

    // What it wrote without a widget is the same state; a plug-in state without "GUI" brings
    // the defaults back before the editor ever opened.
    Serialization::CEmptyDataObject empty;
    const struct
    {
        std::vector<const Serialization::IReadDataStream*> loads;
        double shown;
    } cases[] = {{{&again}, 0.5}, {{&saved, &empty}, 0.25}};
    for (const auto& c : cases)
    {
        CAudioPluginSkinGUI other;
        other.Connect(&record);
        for (const auto* state : c.loads)
            EXPECT_TRUE(other.DeSerialize(*state));
        ASSERT_TRUE(other.Open(host.GetNativeHandle()));
        ASSERT_NE(PersistentParam(other), nullptr);
        EXPECT_EQ(PersistentParam(other)->GetValue(), c.shown);
    }
}

// A host thread saves and restores the state while the GUI thread makes the skin widget on
// first use: every call is served, and the last restore is what the editor shows.
TEST_F(AudioPluginSkinGUI, HostThreadStateCallsMeetTheWidgetsFirstUse)
{
    folder.WriteFile("data/Skins/default.xml", PersistentSkin);
    Serialization::CMemDataObject low, high;
    {
        CAudioPluginSkinGUI source;
        source.Connect(&record);
        ASSERT_TRUE(source.Open(host.GetNativeHandle()));
        ASSERT_NE(PersistentParam(source), nullptr);
        PersistentParam(source)->SetValue(0.5);
        ASSERT_TRUE(source.Serialize(low));
        PersistentParam(source)->SetValue(0.75);
        ASSERT_TRUE(source.Serialize(high));
    }
    gui.Connect(&record);
    std::atomic<int> rounds{0};
    std::atomic<bool> made{false};
    std::atomic<bool> served{true};
    std::thread hostThread([&] {
        // Until some rounds after the widget was made (bounded).
        for (int i = 0, after = 0; i < 100000 && after < 50; ++i)
        {
            if (made)
                ++after;
            gui.BeginStateLoad();
            const bool read = gui.DeSerialize(i % 2 != 0 ? high : low);
            gui.EndStateLoad();
            Serialization::CMemDataObject copy;
            if (!read || !gui.Serialize(copy))
                served = false;
            ++rounds;
        }
        if (!gui.DeSerialize(high))
            served = false;
    });
    for (int i = 0; rounds < 20 && i < 1000000; ++i)
        std::this_thread::yield();
    gui.GetSkinWidget();
    made = true;
    hostThread.join();
    EXPECT_TRUE(served);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    ASSERT_NE(PersistentParam(gui), nullptr);
    EXPECT_EQ(PersistentParam(gui)->GetValue(), 0.75);
}

// The MIDI setup dialog over real internals: the answerer turns MIDI on for the first input
// parameter, on channel 5 and controller 7, narrows its range, and types a channel out of
// range for the second. The user is told in an error box naming the parameter, the dialog
// stays open with nothing applied, and once the channel is mended everything applies; the
// instance's settings then no longer follow the global defaults, so its state keeps them.
TEST_F(AudioPluginSkinGUI, MIDISetupDialogEditsTheInstancesSettings)
{
    using Dialog = Audio::Plugin::CMIDISetupDialog;
    Tests::CTestStaticSettings staticSettings(folder.Path() + "/");
    Tests::FakeDSPCoreOptions options;
    options.inputParams = 2;
    PluginSkinTest::CInputParams inputs(options.inputParams + 1);
    PluginSkinTest::COutputParams outputs(options.outputParams);
    auto internals = InternalsTest::MakeInternals(staticSettings, options, "AAX");
    internals->Connect(&inputs, &outputs, nullptr, nullptr);
    CIdleCounter changes;
    {
        CAudioPluginSkinGUI midiGUI;
        midiGUI.GetStateChangedEvent().AddListener(changes);
        midiGUI.Connect(const_cast<Audio::Plugin::IPluginGUIConnections*>(&internals->GetGUIConnections()));
        auto& settings = internals->GetGUIConnections().GetMIDIController()->GetInputCCSettings();
        ASSERT_GE(settings.GetCount(), 2);
        const int secondChannel = settings.GetAt(1)->GetChannel();
        std::vector<std::string> boxes;
        int forms = 0;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            Win32::ModalAnswer answer;
            if (request.kind == Win32::ModalKind::MessageBox)
            {
                boxes.push_back(request.text);
                answer.action = Win32::ModalAnswer::Action::Choose;
                answer.choice = 1; // OK
                return answer;
            }
            if (request.text != "MIDI Setup" || request.window == nullptr)
                return answer;
            if (++forms == 1)
            {
                // What the first form was shown before anything is applied.
                EXPECT_FALSE(settings.GetAt(0)->IsMIDIEnabled());
                PressWithKeys(request.window, Dialog::EnabledIdBase);
                Win32::SetDlgItemTextA(request.window, Dialog::ChannelIdBase, "5");
                Win32::SetDlgItemTextA(request.window, Dialog::NumberIdBase, "7");
                Win32::SetDlgItemTextA(request.window, Dialog::MinIdBase, "0.25");
                Win32::SetDlgItemTextA(request.window, Dialog::MaxIdBase, "0.75");
                Win32::SetDlgItemTextA(request.window, Dialog::ChannelIdBase + 1, "17");
            }
            else
            {
                // Shown again as typed: only the channel is mended.
                char typed[16] = {};
                Win32::GetDlgItemTextA(request.window, Dialog::ChannelIdBase, typed, sizeof typed);
                EXPECT_STREQ(typed, "5");
                EXPECT_FALSE(settings.GetAt(0)->IsMIDIEnabled()) << "applied before the form was valid";
                Win32::SetDlgItemTextA(request.window, Dialog::ChannelIdBase + 1, "16");
            }
            Win32::PostMessageW(request.window, Win32::WM_COMMAND, 1, 0);
            answer.action = Win32::ModalAnswer::Action::Wait;
            return answer;
        });
        EXPECT_TRUE(midiGUI.ShowMIDISetupDialog());
        EXPECT_EQ(forms, 2);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("MIDI channel \"17\""), std::string::npos) << boxes[0];
        EXPECT_TRUE(settings.GetAt(0)->IsMIDIEnabled());
        EXPECT_EQ(settings.GetAt(0)->GetChannel(), 5);
        EXPECT_EQ(settings.GetAt(0)->GetNumber(), 7);
        EXPECT_EQ(settings.GetAt(0)->GetMin(), 0.25);
        EXPECT_EQ(settings.GetAt(0)->GetMax(), 0.75);
        EXPECT_NE(settings.GetAt(1)->GetChannel(), secondChannel);
        EXPECT_EQ(settings.GetAt(1)->GetChannel(), 16);
        EXPECT_FALSE(internals->GetGUIConnections().GetMIDIInputDefaultValue()->GetValue());
        EXPECT_EQ(changes.count, 1);
        midiGUI.GetStateChangedEvent().RemoveListener(changes);
        midiGUI.Connect(nullptr);
    }
    internals->Teardown();
}

// The generic editor of a plug-in that does not own this GUI: polled objects, a skin of its own.
TEST_F(AudioPluginSkinGUI, ServesAsTheSkinEditorOfAnotherPlugin)
{
    Audio::Plugin::CPluginSkinEditor editor(nullptr, 2.0);
    editor.SetSkinFile((folder / "data/Skins/default.xml").c_str());
    ASSERT_TRUE(editor.GetEditor().Open(host.GetNativeHandle()));
    EXPECT_EQ(editor.GetEditor().GetSize(), Core::C2DSize(128, 64));
    editor.GetEditor().Close();
}

// Every plug-in skin sees the same variables; a generic editor's skin also learns which
// control suits each input param.
TEST_F(AudioPluginSkinGUI, OnlyAGenericEditorsSkinGetsThePerParamVariables)
{
    PluginSkinTest::CInputParams params(3);
    params[1].GetInfo().SetType(0); // two states
    params[2].GetInfo().SetType(1); // a few whole values
    params[2].GetInfo().SetMax(4);
    record.inputParams = &params;
    gui.Connect(&record);
    const struct
    {
        const char* name;
        const char* value;
    } kinds[] = {{"PLUGIN_INPUT_PARAM_0_KNOB", "1"},   {"PLUGIN_INPUT_PARAM_0_SWITCH", "0"},
                 {"PLUGIN_INPUT_PARAM_1_SWITCH", "1"}, {"PLUGIN_INPUT_PARAM_1_KNOB", "0"},
                 {"PLUGIN_INPUT_PARAM_2_LIST", "1"},   {"PLUGIN_INPUT_PARAM_2_KNOB", "0"}};
    for (const bool generic : {false, true})
    {
        gui.SetGenericEditorVariables(generic);
        ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
        const Containers::IConstNamedAttributes& variables =
            gui.GetSkinWidget().GetFactory().GetHandler().GetModelFactory().GetVariables();
        EXPECT_STREQ(variables.GetValue("PLUGIN_INPUT_PARAMS_COUNT"), "3");
        for (const auto& kind : kinds)
            if (generic)
                EXPECT_STREQ(variables.GetValue(kind.name), kind.value) << kind.name;
            else
                EXPECT_EQ(variables.GetValue(kind.name), nullptr) << kind.name;
        gui.Close();
    }
}

// A right click on a skin without a right-click action of its own opens the GUI's menu.
TEST_F(AudioPluginSkinGUI, RightClickMenuOpensTheDialogs)
{
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    Win32::ShowWindow(host.GetNativeHandle(), Win32::SW_SHOW);
    std::vector<std::string> seen;
    Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
        seen.push_back(request.text);
        Win32::ModalAnswer answer;
        if (request.kind == Win32::ModalKind::Menu)
        {
            answer.action = Win32::ModalAnswer::Action::Choose;
            answer.menuPath = {0};
        }
        return answer;
    });
    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(gui.GetWindow(), &origin);
    Win32::Testing::MoveMouse(origin.x + 10, origin.y + 10);
    Win32::Testing::PressMouseButton(1, true);
    Win32::Testing::PressMouseButton(1, false);
    Win32::MSG msg{};
    while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
        Win32::DispatchMessageW(&msg);
    Win32::Testing::ResetInput();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("Global Settings..."), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("MIDI Setup..."), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1], "Global Settings"); // dismissed: nothing written
    EXPECT_TRUE(ReadFile(paths.settings).empty());
}

// A host's custom widget: a red 40 x 20 pad that records its left-button events with their
// positions.
class CRedPad : public AppEngine::ICustomWidget,
                public AppEngine::ICustomNative2DRenderer,
                public AppEngine::ICustomMouseTarget
{
public:
    std::vector<std::string> events;

    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    bool Connect(AppEngine::IAppGuiConnect&) override { return true; }
    void Disconnect() override {}
    AppEngine::ICustomNative2DRenderer* GetNativeRenderer() override { return this; }
    AppEngine::ICustomKeyboardTarget* GetKeyboardTarget() override { return nullptr; }
    AppEngine::ICustomMouseTarget* GetMouseTarget() override { return this; }
    int GetWidth() override { return 40; }
    int GetHeight() override { return 20; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(Win32::HDC context, double, double) override
    {
        const Win32::RECT rect{0, 0, 40, 20};
        Win32::HBRUSH brush = Win32::CreateSolidBrush(Win32::RGB(255, 0, 0));
        Win32::FillRect(context, &rect, brush);
        Win32::DeleteObject(brush);
    }
    bool IsTransparent() override { return false; }
    bool HitTest(int, int) override { return true; }
    bool OnLButtonDown(const GUI::IMouseEvent& event) override { return Seen("down", event); }
    bool OnLButtonUp(const GUI::IMouseEvent& event) override { return Seen("up", event); }
    bool OnLButtonClick(const GUI::IMouseEvent& event) override { return Seen("click", event); }
    bool OnLButtonDoubleClick(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonDown(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonUp(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonClick(const GUI::IMouseEvent&) override { return false; }
    bool OnRButtonDoubleClick(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseEnter(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseMove(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseHover(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseLeave(const GUI::IEvent&) override { return false; }
    bool OnMouseDrag(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseWheel(const GUI::IMouseWheelEvent&) override { return false; }

private:
    bool Seen(const char* name, const GUI::IMouseEvent& event)
    {
        const Core::C2DPoint p = event.GetPosition();
        events.push_back(std::string(name) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
};

class CRedPadFactory : public AppEngine::ICustomWidgetFactory
{
public:
    explicit CRedPadFactory(CRedPad*& last) : last(last) {}
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* next) override { return next; }
    AppEngine::ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes&) override
    {
        last = new CRedPad;
        return last;
    }

private:
    CRedPad*& last;
};

TEST_F(AudioPluginSkinGUI, AHostsCustomWidgetTagIsDrawnAndTakesTheMouseInTheWindow)
{
    CRedPad* pad = nullptr; // the main pass's widget (the pre-parse's is gone)
    ASSERT_TRUE(gui.RegisterCustomWidgetFactory("RED_PAD", new CRedPadFactory(pad), 1));
    folder.WriteFile("data/Skins/default.xml", "<SKIN width='100' height='40' background_color='#000000'>"
                                               "<ROW h_margin='20' v_margin='10' h_align='left'><RED_PAD/></ROW></SKIN>");
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    Win32::ShowWindow(host.GetNativeHandle(), Win32::SW_SHOW);
    ASSERT_NE(pad, nullptr) << Messages();
    auto pump = [] {
        Win32::MSG msg{};
        while (Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE))
            Win32::DispatchMessageW(&msg);
    };
    Win32::UpdateWindow(gui.GetWindow());
    pump();

    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = Win32::Testing::ReadWindowPixels(gui.GetWindow(), &width, &height);
    ASSERT_EQ(width, 100);
    ASSERT_EQ(height, 40);
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(20, 10), 0xFF0000u);
    EXPECT_EQ(at(59, 29), 0xFF0000u);
    EXPECT_EQ(at(19, 10), 0u);
    EXPECT_EQ(at(60, 29), 0u);

    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(gui.GetWindow(), &origin);
    Win32::Testing::MoveMouse(origin.x + 25, origin.y + 16);
    pump();
    Win32::Testing::PressMouseButton(0, true);
    pump();
    Win32::Testing::PressMouseButton(0, false);
    pump();
    Win32::Testing::ResetInput();
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down 5,6", "up 5,6", "click 5,6"}));
}

// A hosted plug-in changed by the user (the slots' change notification): one undo step and a
// state change, but none while a state is loaded or an undo restores one.
TEST_F(AudioPluginSkinGUI, PluginChangeNotificationRecordsAnUndoStep)
{
    CFakeHistory history;
    record.historyManager = &history;
    CIdleCounter changes;
    gui.GetStateChangedEvent().AddListener(changes);
    gui.Connect(&record);
    gui.GetPluginChangeCommand().Execute();
    EXPECT_EQ(history.saves, 1);
    EXPECT_EQ(changes.count, 1);
    history.restoring = true;
    gui.GetPluginChangeCommand().Execute();
    EXPECT_EQ(history.saves, 1);
    history.restoring = false;
    gui.BeginStateLoad();
    gui.GetPluginChangeCommand().Execute();
    gui.EndStateLoad();
    EXPECT_EQ(history.saves, 1);
    EXPECT_EQ(changes.count, 2);
    gui.GetStateChangedEvent().RemoveListener(changes);
}

} // namespace

// Each kind of param widget in a row (inside the host's 100 pixels), each on an input param (the
// pad on two): the GUI finds
// every one through the param widgets' one interface, names its kind and param, and offers
// MIDI Learn of that param on a right click over a knob or a slider; the other kinds keep their
// own right click (a button's push, a list's reset), and a pad moves two params at once.
TEST_F(AudioPluginSkinGUI, EveryKindOfParamWidgetIsFoundAndLearnedThroughOneInterface)
{
    PluginSkinTest::CInputParams params(8);
    Audio::Plugin::CMIDIController controller(params.GetCount(), 0);
    record.inputParams = &params;
    record.midiController = &controller;
    folder.WriteFile("data/Skins/default.xml",
                     "<SKIN width='84' height='12'><ROW>"
                     "<INVISIBLE_PARAM_KNOB param_id='dsp.input0' width='12' height='12'/>"
                     "<INVISIBLE_PARAM_SLIDER param_id='dsp.input1' width='12' height='12'/>"
                     "<INVISIBLE_PARAM_BUTTON param_id='dsp.input2' width='12' height='12'/>"
                     "<INVISIBLE_PARAM_TOGGLE_SWITCH param_id='dsp.input3' width='12' height='12'/>"
                     "<INVISIBLE_PARAM_MENU_BUTTON param_id='dsp.input4' width='12' height='12'/>"
                     "<PARAM_TEXT_CONTROL param_id='dsp.input5' width='12' height='12'/>"
                     "<XYZ_PARAM_CLICK_PAD x_param_id='dsp.input6' y_param_id='dsp.input7' width='12' height='12'/>"
                     "</ROW></SKIN>");
    // A GUI of its own, gone before the params its widgets are bound to.
    CAudioPluginSkinGUI gui;
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    Win32::ShowWindow(host.GetNativeHandle(), Win32::SW_SHOW);
    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(gui.GetWindow(), &origin);
    const struct
    {
        const char* described;
        int learned;
    } widgets[] = {{"knob dsp.input0", 0},    {"slider dsp.input1", 1}, {"button dsp.input2", -1},
                   {"switch dsp.input3", -1}, {"list dsp.input4", -1},  {"number dsp.input5", -1},
                   {"pad dsp.input6", -1}};
    for (int i = 0; i < int(std::size(widgets)); ++i)
    {
        SCOPED_TRACE(widgets[i].described);
        const int x = origin.x + 12 * i + 6, y = origin.y + 6;
        EXPECT_EQ(gui.DescribeControlAt(x, y), widgets[i].described);
        EXPECT_EQ(gui.GetInputParamAt(x, y), widgets[i].learned);
        const std::vector<std::string> menus = RightClickMenus(x, y);
        if (widgets[i].learned >= 0)
        {
            ASSERT_EQ(menus.size(), 1u);
            EXPECT_NE(menus[0].find("MIDI Learn Once"), std::string::npos) << menus[0];
        }
        if (widgets[i].learned < 0)
        {
            for (const std::string& menu : menus)
                EXPECT_EQ(menu.find("MIDI Learn"), std::string::npos) << menu;
        }
    }
    Win32::Testing::ResetInput();
    gui.Close();
}

// The native param controls (check box, drop-down list, param edit box) lie over the skin's
// drawing as windows of their own: the GUI finds each through the same interface as the drawn
// param widgets, names its kind and param, and offers no MIDI Learn, since its right click is
// its own.
TEST_F(AudioPluginSkinGUI, NativeParamControlsAreFoundThroughTheParamWidgetsInterface)
{
    PluginSkinTest::CInputParams params(3);
    Audio::Plugin::CMIDIController controller(params.GetCount(), 0);
    record.inputParams = &params;
    record.midiController = &controller;
    folder.WriteFile("data/Skins/default.xml",
                     "<SKIN width='90' height='20'><ROW>"
                     "<SYSTEM_PARAM_CHECKBOX param_id='dsp.input0' width='30' height='20'/>"
                     "<SYSTEM_PARAM_DROPDOWN_LIST param_id='dsp.input1' width='30' height='20'/>"
                     "<PARAM_TEXT_EDIT_BOX param_id='dsp.input2' width='30' height='20'/>"
                     "</ROW></SKIN>");
    CAudioPluginSkinGUI gui;
    gui.Connect(&record);
    ASSERT_TRUE(gui.Open(host.GetNativeHandle()));
    Win32::ShowWindow(host.GetNativeHandle(), Win32::SW_SHOW);
    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(gui.GetWindow(), &origin);
    const char* const described[] = {"button dsp.input0", "list dsp.input1", "number dsp.input2"};
    for (int i = 0; i < int(std::size(described)); ++i)
    {
        SCOPED_TRACE(described[i]);
        const int x = origin.x + 30 * i + 15, y = origin.y + 10;
        const Win32::HWND native = Win32::WindowFromPoint(Win32::POINT{x, y});
        ASSERT_NE(native, gui.GetWindow());
        ASSERT_TRUE(Win32::IsChild(gui.GetWindow(), native));
        EXPECT_EQ(gui.DescribeControlAt(x, y), described[i]);
        EXPECT_EQ(gui.GetInputParamAt(x, y), -1);
        const std::vector<std::string> menus = RightClickMenus(x, y);
        for (const std::string& menu : menus)
            EXPECT_EQ(menu.find("MIDI Learn"), std::string::npos) << menu;
    }
    Win32::Testing::ResetInput();
    gui.Close();
}
