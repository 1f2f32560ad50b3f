// The skin widget hosting a skin in a top-level window: pre-parse and load of the test skin,
// the load report, reloads that keep the persistent state, the host's saved state, opacity
// and refresh priority.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/GUIWidgets/SkinFontFiles.h"
#include "Support/SkinWindowFixture.h"
#include "Support/FunctionCommand.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowPainting.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/MemDataObject.h"

#include "../../GUI/Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

using namespace Velmo;
using AppEngine::CGUISkinWidget;

namespace
{

const std::string testSkin = std::string(VELMO_TEST_DATA_DIR) + "/Skins/Loading/TestSkin.vuiml";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GUISkinWidget : public Tests::CSkinWindowFixture
{
protected:
    GUISkinWidget() : CSkinWindowFixture(320, 200) {}

    DataModel::ICaptureParam* Param(const char* id)
    {
        return FindInterface<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }

};

TEST_F(GUISkinWidget, PreparesAndLoadsTheTestSkinIntoAWindow)
{
    AppEngine::CSkinModelExposure* required = widget.PrepareSkinFile(testSkin.c_str());
    ASSERT_NE(required, nullptr) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(required->IsExposed("host.level")); // what the editor creates before the load
    EXPECT_EQ(widget.GetPreparedPath(), testSkin);

    ASSERT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.5)) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(boxes.empty()); // a clean load shows nothing
    EXPECT_TRUE(widget.IsLoaded());
    EXPECT_TRUE(widget.IsShowingSkin(testSkin.c_str(), 1.5));
    EXPECT_FALSE(widget.IsShowingSkin(testSkin.c_str(), 1.0));
    EXPECT_EQ(widget.GetSkinData().GetSkinScale(), 1.5);
    EXPECT_TRUE(widget.GetSkinData().GetSkinModel().IsEnabled());

    // Directives, templates and the model tags all reached the model.
    for (const char* id : {"gain", "knob0", "knob1", "knob2", "trim"})
        EXPECT_NE(Param(id), nullptr) << id;
    for (const char* id : {"doubled", "title", "shape", "knobs"})
        EXPECT_NE(widget.GetSkinData().GetSkinModel().GetObjects().Find(id), nullptr) << id;
    ASSERT_NE(Param("knob2"), nullptr);
    EXPECT_EQ(Param("knob2")->GetValue(), 2.0);
    EXPECT_EQ(Param("knob2")->GetInfo().GetMax(), 10.0); // from the definition
    const auto& objects = widget.GetSkinData().GetSkinModel().GetObjects();
    Runtime::IDynamicObject* thread = objects.Find("velmoUI.model_thread");
    Runtime::IDynamicObject* self = objects.Find("velmoUI.widget");
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(static_cast<Core::IRefreshTime*>(thread->GetInterface(DataModel::InterfaceIds::RefreshTime))
                  ->GetRefreshTime(),
              50);
    EXPECT_EQ(self->GetInterface(DataModel::InterfaceIds::Widget), static_cast<GUI::IWidget*>(&widget));

    widget.UnloadSkin();
    EXPECT_FALSE(widget.IsLoaded());
    EXPECT_FALSE(widget.IsShowingSkin(testSkin.c_str(), 1.5));
    EXPECT_EQ(widget.GetLoadedScale(), 0.0);
}

TEST_F(GUISkinWidget, FailedLoadsReportTheirMessagesAndStop)
{
    struct SCase
    {
        const char* skin;
        const char* expected; // in the report box
    };
    const SCase cases[] = {
        {"<SKIN><MODEL><FORMULA_PARAM id='f' formula='1+'/></MODEL></SKIN>", "Fatal error: skin loading failed"},
        {"<SKIN><MODEL><PARAM id='p'/></MODEL>", "VUIML Loading Error"}, // not well formed
        {"<NOT_A_SKIN/>", "VUIML Loading Error"},
    };
    for (const SCase& c : cases)
    {
        boxes.clear();
        const std::string path = WriteSkin(c.skin);
        EXPECT_FALSE(widget.LoadSkinFile(path.c_str(), 1.0)) << c.skin;
        ASSERT_EQ(boxes.size(), 1u) << c.skin;
        EXPECT_NE(boxes.front().find(c.expected), std::string::npos) << boxes.front();
        EXPECT_NE(boxes.front().find("skin.vuiml"), std::string::npos) << boxes.front();
        EXPECT_FALSE(widget.IsLoaded());
        EXPECT_TRUE(widget.GetLoadedPath().empty());
        EXPECT_EQ(widget.GetLoadedScale(), 0.0);
    }
    // A pre-parse error fails the preparation and is reported too.
    boxes.clear();
    EXPECT_EQ(widget.PrepareSkinFile((folder / "missing.vuiml").c_str()), nullptr);
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
}

// Each skin chooses its own report settings: what one skin turned off is on again for the
// next skin loaded into the same widget.
TEST_F(GUISkinWidget, ReportSettingsStartFromTheirDefaultsAtEveryLoad)
{
    // Both come up after the root element has spoken (not in the pre-parse).
    const std::string error = "<PARAM_TEXT_CONTROL param_id='nowhere'/></SKIN>";
    const std::string warning = "<MODEL><REQUIRED_OBJECTS object_ids='p'/>"
                                "<PARAM id='p' type='enumeration' enum_values='a;b' max='5'/></MODEL></SKIN>";
    struct SCase
    {
        std::string skin;
        const char* shown; // the caption word of the one box shown; null: no box
    };
    const SCase sequence[] = {
        {"<SKIN show_messages='false'>" + error, nullptr},
        {"<SKIN>" + error, "errors"},
        {"<SKIN show_warnings='false'>" + warning, nullptr},
        {"<SKIN>" + warning, "warnings"},
        {"<SKIN show_info='true'></SKIN>", "Information"},
        {"<SKIN></SKIN>", nullptr},
        {"<SKIN show_messages='false' log_file_path='report.txt'>" + error, nullptr},
        {"<SKIN>" + error, "errors"},
    };
    std::string reported; // the report file after each load
    for (const SCase& c : sequence)
    {
        boxes.clear();
        LoadSkinText(c.skin);
        if (c.shown == nullptr)
            EXPECT_TRUE(boxes.empty()) << c.skin << "\n" << Boxes();
        else
        {
            ASSERT_EQ(boxes.size(), 1u) << c.skin;
            EXPECT_NE(boxes.front().find(c.shown), std::string::npos) << c.skin << "\n" << boxes.front();
        }
        const std::string now = ReadFile(folder / "report.txt");
        // Only the skin that names the file writes it: the next one leaves it as it was.
        if (c.skin.find("log_file_path") != std::string::npos)
            EXPECT_NE(now.find("errors"), std::string::npos) << now;
        else
            EXPECT_EQ(now, reported);
        reported = now;
    }
}

// A load report is a box owned by the window the skin is in; a skin widget without a window
// shows its report without an owner until it is placed in one.
TEST_F(GUISkinWidget, LoadReportsAreOwnedByTheWindowTheSkinIsIn)
{
    std::vector<Win32::HWND> owners;
    Win32::Testing::SetModalAnswerer([&owners](const Win32::ModalRequest& request) {
        owners.push_back(request.window);
        return Win32::ModalAnswer{};
    });
    const Win32::HWND top = window.GetNativeHandle();
    ASSERT_NE(top, nullptr);
    const std::string broken = WriteSkin("<SKIN><MODEL><FORMULA_PARAM id='f' formula='1+'/></MODEL></SKIN>");
    EXPECT_FALSE(widget.LoadSkinFile(broken.c_str(), 1.0));
    EXPECT_EQ(owners, std::vector<Win32::HWND>{top});

    CGUISkinWidget windowless;
    owners.clear();
    EXPECT_FALSE(windowless.LoadSkinFile(broken.c_str(), 1.0));
    EXPECT_EQ(owners, std::vector<Win32::HWND>{nullptr});
    ASSERT_TRUE(windowless.CreateIn(top));
    owners.clear();
    EXPECT_FALSE(windowless.LoadSkinFile(broken.c_str(), 1.0));
    EXPECT_EQ(owners, std::vector<Win32::HWND>{top});
    windowless.Destroy();
}

TEST_F(GUISkinWidget, TheReportFileIsConfinedAndWrittenOnlyWithSomethingToReport)
{
    Tests::CTemporaryFolder outside;
    outside.WriteFile("keep.txt", "kept");
    std::filesystem::create_directory_symlink(outside.Path(), folder / "linked");
    // Fails in the main pass, after the root element named its report file.
    const char* const bad = "<PARAM_LINK from='missing' to='b'/>";
    struct SCase
    {
        std::string logPath;
        const char* content;
        std::string written; // the file that appears, "" for none
    } cases[] = {
        {"report.txt", "", ""},                                // a clean load reports nothing
        {"report.txt", bad, folder / "report.txt"},
        {"../" + std::filesystem::path(outside.Path()).filename().string() + "/escape.txt", bad, ""},
        {outside / "escape.txt", bad, ""},
        {"linked/escape.txt", bad, ""},
        {"linked/keep.txt", bad, ""},
    };
    for (const SCase& c : cases)
    {
        std::filesystem::remove(folder / "report.txt");
        widget.LoadSkinFile(WriteSkin("<SKIN log_file_path='" + c.logPath + "'>" + c.content + "</SKIN>").c_str(), 1.0);
        EXPECT_EQ(std::filesystem::exists(folder / "report.txt"), c.written == folder / "report.txt") << c.logPath;
        if (!c.written.empty())
        {
            EXPECT_NE(ReadFile(c.written).find("missing: Unknown identifier"), std::string::npos) << ReadFile(c.written);
        }
    }
    // Nothing was made or changed outside the skin's folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outside.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "kept");
    EXPECT_NE(Boxes().find("is outside the skin's folder and its data folder"), std::string::npos) << Boxes();
}

TEST_F(GUISkinWidget, ASecondLoadReplacesTheFirstWithOrWithoutAWindow)
{
    CGUISkinWidget windowless;
    for (CGUISkinWidget* host : {&windowless, &widget})
        for (int i = 0; i < 3; ++i)
        {
            boxes.clear();
            EXPECT_TRUE(host->LoadSkinFile(testSkin.c_str(), 1.0)) << i << Boxes();
            EXPECT_TRUE(boxes.empty()) << Boxes();
            EXPECT_NE(host->GetSkinData().GetSkinModel().GetObjects().Find("gain"), nullptr);
        }
}

// The first bytes of a PNG file announcing a picture of width x height (no pixel data).
std::string PNGHeader(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes + std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
}

TEST_F(GUISkinWidget, PicturesAreChargedToTheSkinsMemoryBudgetAndSpecialFilesRefused)
{
    // Each announces 64 MiB of pixels.
    std::string all;
    for (int i = 0; i < 9; ++i)
    {
        folder.WriteFile("big" + std::to_string(i) + ".png", PNGHeader(4096, 4096));
        all += "<IMAGE image='big" + std::to_string(i) + ".png'/>";
    }
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const struct
    {
        std::string images;
        const char* report; // "" for a clean load
    } cases[] = {
        // A picture used twice is charged once.
        {"<IMAGE image='big1.png'/><IMAGE image='big2.png'/><IMAGE image='big1.png'/>", ""},
        {all, ".png' refused: the skin's pictures and objects would take more than 512 MiB"},
        {"<IMAGE image='pipe.png'/>", "pipe.png' refused: not a regular file"},
        // The budget starts afresh with each load.
        {"<IMAGE image='big8.png'/>", ""},
    };
    for (const auto& c : cases)
    {
        boxes.clear();
        const bool loaded = widget.LoadSkinFile(WriteSkin("<SKIN>" + c.images + "</SKIN>").c_str(), 1.0);
        const std::string report = c.report;
        EXPECT_EQ(loaded, report.empty()) << c.images << Boxes();
        if (!report.empty())
        {
            EXPECT_NE(Boxes().find(report), std::string::npos) << Boxes();
        }
        EXPECT_LE(widget.GetSkinData().GetSkinModel().GetMemoryBudget().GetUsed(),
                  AppEngine::CSkinMemoryBudget::DefaultLimit);
    }
}

TEST_F(GUISkinWidget, ASkinWhoseObjectsPassTheBudgetIsRefusedAndStopsEarlyWithItsSubSkinsCounted)
{
    AppEngine::CSkinMemoryBudget& budget = widget.GetSkinData().GetSkinModel().GetMemoryBudget();
    budget.SetLimit(int64_t(2000) * AppEngine::CSkinModel::ObjectBytes);
    EXPECT_FALSE(widget.LoadSkinFile(
        WriteSkin("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><REPEAT count='65536'>"
                  "<PARAM id='p$index$' max='10' persistent='true'/></REPEAT></MODEL></SKIN>")
            .c_str(),
        1.0));
    EXPECT_NE(Boxes().find("Skin too large: its objects and pictures would take more than"), std::string::npos)
        << Boxes().substr(0, 2000);
    // Stopped at the budget: the parse went no further than the objects it could take.
    EXPECT_EQ(FindObject("p1000"), nullptr);
    budget.SetLimit(AppEngine::CSkinMemoryBudget::DefaultLimit);
    EXPECT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0)) << Boxes();

    // A sub-skin's objects count against the skin that shows it, and are given back with it.
    folder.WriteFile("sub.xml", "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><REPEAT count='300'>"
                                "<PARAM id='q$index$' max='10'/></REPEAT></MODEL></SKIN>");
    const std::string outer = WriteSkin("<SKIN><VUIML_WIDGET id='w' src='sub.xml'/></SKIN>");
    ASSERT_TRUE(widget.LoadSkinFile(outer.c_str(), 1.0)) << Boxes();
    const int64_t withSubSkin = budget.GetUsed();
    EXPECT_GT(withSubSkin, 300 * AppEngine::CSkinModel::ObjectBytes);
    budget.SetLimit(withSubSkin / 2);
    boxes.clear();
    EXPECT_FALSE(widget.LoadSkinFile(outer.c_str(), 1.0));
    EXPECT_NE(Boxes().find("Skin too large: its objects and pictures would take more than"), std::string::npos)
        << Boxes().substr(0, 2000);
    budget.SetLimit(AppEngine::CSkinMemoryBudget::DefaultLimit);
}

// What the skin's scripts keep charges the same budget as its objects and pictures.
TEST_F(GUISkinWidget, WhatScriptsKeepChargesTheSkinsBudget)
{
    AppEngine::CSkinMemoryBudget& budget = widget.GetSkinData().GetSkinModel().GetMemoryBudget();
    const std::string holder =
        WriteSkin("<SKIN><SCRIPT script='array&lt;string&gt;@ fill() { array&lt;string&gt; a; string k;"
                  " k.resize(1 &lt;&lt; 16); for (int i = 0; i &lt; 1024; i++) a.insertLast(k); return a; }"
                  " array&lt;string&gt;@ held = fill();'/></SKIN>");
    ASSERT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0)) << Boxes();
    // Room for the test skin and its scripts, not for 64 MiB more.
    budget.SetLimit(budget.GetUsed() + (int64_t(32) << 20));
    boxes.clear();
    EXPECT_FALSE(widget.LoadSkinFile(holder.c_str(), 1.0));
    EXPECT_NE(Boxes().find("Out of memory: script stopped"), std::string::npos) << Boxes().substr(0, 2000);
    EXPECT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0)) << Boxes(); // the rest fits

    budget.SetLimit(AppEngine::CSkinMemoryBudget::DefaultLimit);
    ASSERT_TRUE(widget.LoadSkinFile(holder.c_str(), 1.0)) << Boxes();
    EXPECT_GE(budget.GetUsed(), int64_t(64) << 20);
    // Given back with the scripts when another skin comes.
    EXPECT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0)) << Boxes();
    EXPECT_LT(budget.GetUsed(), int64_t(32) << 20);
}

TEST_F(GUISkinWidget, ReloadAfterTheFileChangesKeepsThePersistentState)
{
    std::string text = ReadFile(testSkin);
    const std::string path = WriteSkin(text);
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0));
    ASSERT_NE(Param("gain"), nullptr);
    Param("gain")->SetValue(7.0);

    // The file changes: a new param; the editor unloads and loads again.
    text.replace(text.find("<MODEL>"), 7, "<MODEL><PARAM id='extra' default='0.25' persistent='true'/>");
    WriteSkin(text);
    widget.UnloadSkin();
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0));
    ASSERT_NE(Param("extra"), nullptr);
    EXPECT_EQ(Param("gain")->GetValue(), 7.0);
}

TEST_F(GUISkinWidget, HostStateRoundTripsAndARestoreIsNoUserChange)
{
    ASSERT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0));
    Param("gain")->SetValue(3.0);
    Serialization::CMemDataObject saved;
    ASSERT_TRUE(widget.Serialize(saved));
    std::int32_t version = 0;
    EXPECT_TRUE(saved.ReadInt("version", &version));
    EXPECT_EQ(version, 2);

    Param("gain")->SetValue(9.0);
    const std::int32_t changes = widget.GetChangeCount();
    ASSERT_TRUE(widget.DeSerialize(saved));
    EXPECT_EQ(Param("gain")->GetValue(), 3.0);
    EXPECT_EQ(widget.GetChangeCount(), changes);

    // A full stream without "state" clears the stored state: the skin takes its defaults.
    Param("gain")->SetValue(6.0);
    Serialization::CMemDataObject empty;
    EXPECT_TRUE(widget.DeSerialize(empty));
    EXPECT_EQ(Param("gain")->GetValue(), 5.0);
    EXPECT_TRUE(widget.GetModelState().GetParams().empty());
}

// A host closes the editor's window and makes a new one before the skin is loaded again (as
// a host reopening its editor does): the state kept at the close is what the host saves and
// what the next load restores, not the emptied model the new window started with.
TEST_F(GUISkinWidget, AWindowMadeAgainBeforeTheReloadKeepsTheState)
{
    // The gain param of a widget's skin model, or null.
    const auto gain = [](CGUISkinWidget& host) {
        Runtime::IDynamicObject* object = host.GetSkinData().GetSkinModel().GetObjects().Find("gain");
        return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                      : nullptr;
    };
    CGUISkinWidget hosted;
    hosted.SetSize(Core::C2DSize(50, 50));
    ASSERT_TRUE(hosted.LoadSkinFile(testSkin.c_str(), 1.0));
    ASSERT_TRUE(hosted.CreateIn(window.GetNativeHandle()));
    ASSERT_NE(gain(hosted), nullptr);
    gain(hosted)->SetValue(3.0);
    hosted.Destroy();
    ASSERT_TRUE(hosted.CreateIn(window.GetNativeHandle()));

    Serialization::CMemDataObject saved;
    ASSERT_TRUE(hosted.Serialize(saved));
    CGUISkinWidget other;
    ASSERT_TRUE(other.DeSerialize(saved));
    ASSERT_TRUE(other.LoadSkinFile(testSkin.c_str(), 1.0));
    ASSERT_NE(gain(other), nullptr);
    EXPECT_EQ(gain(other)->GetValue(), 3.0) << "the saved state";

    hosted.UnloadSkin();
    ASSERT_TRUE(hosted.LoadSkinFile(testSkin.c_str(), 1.0));
    ASSERT_NE(gain(hosted), nullptr);
    EXPECT_EQ(gain(hosted)->GetValue(), 3.0) << "the next load";
    hosted.Destroy();
}

// Closing the host window closes the skin without clearing it, so a window made again runs the
// same skin; whoever follows the loaded state finds the skin's windows and timers already on.
TEST_F(GUISkinWidget, ClosingKeepsTheSkinForTheNextWindow)
{
    CGUISkinWidget hosted;
    hosted.SetSize(Core::C2DSize(50, 50));
    std::vector<bool> openAtChange;
    Tests::CFunctionCommand onLoaded([&] {
        openAtChange.push_back(hosted.GetSkinData().GetWidgetOpenList().IsOpen() &&
                               hosted.GetSkinData().GetLoadedState().IsLoaded());
    });
    hosted.GetSkinData().GetLoadedState().GetChangedEvent().AddListener(onLoaded);
    ASSERT_TRUE(hosted.LoadSkinFile(testSkin.c_str(), 1.0));
    ASSERT_TRUE(hosted.CreateIn(window.GetNativeHandle()));
    EXPECT_EQ(openAtChange, std::vector<bool>{true});
    Runtime::IDynamicObject* gain = hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain");
    ASSERT_NE(gain, nullptr);

    hosted.Destroy();
    EXPECT_FALSE(hosted.IsLoaded());
    EXPECT_FALSE(hosted.GetSkinData().GetSkinModel().IsEnabled());
    EXPECT_EQ(hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain"), gain); // kept
    EXPECT_TRUE(hosted.IsShowingSkin(testSkin.c_str(), 1.0));

    ASSERT_TRUE(hosted.CreateIn(window.GetNativeHandle()));
    EXPECT_TRUE(hosted.IsLoaded());
    EXPECT_TRUE(hosted.GetSkinData().GetSkinModel().IsEnabled());
    EXPECT_EQ(hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain"), gain);
    hosted.UnloadSkin();
    EXPECT_EQ(hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain"), nullptr); // cleared
    hosted.GetSkinData().GetLoadedState().GetChangedEvent().RemoveListener(onLoaded);
    hosted.Destroy();
}

// The sub-skins shown in a skin widget's tree.
size_t SubSkinsShown(GUI::ILightWidget& widget)
{
    size_t count = dynamic_cast<AppEngine::CGUISubSkinLightWidget*>(&widget) != nullptr ? 1 : 0;
    std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(widget.GetChildren());
    for (children->Begin(); !children->IsAtEnd(); children->Next())
        count += SubSkinsShown(*children->Get());
    return count;
}

// Closing (the host's window goes), clearing (an unload) and disconnecting a loaded skin each
// do their own part: a close keeps what the skin made for its next run, a clear empties it and
// lets its font go, a disconnect cuts the skin's links (the sub-skin leaves the widget that
// showed it) but keeps its model and font until the skin is cleared.
TEST_F(GUISkinWidget, CloseClearAndDisconnectEachDoTheirOwnPart)
{
    const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no font file to copy";
    const std::string fontPath = folder / "font.ttf";
    std::filesystem::copy_file(font, fontPath, std::filesystem::copy_options::overwrite_existing);
    const std::string skin = WriteSkin(
        "<SKIN><MODEL><PARAM id='gain' min='0' max='10' default='5' persistent='true'/></MODEL><LOAD_FONT file='font.ttf'/>"
        "<VUIML_WIDGET id='inner' width='40' height='20' "
        "innerVUIML=\"&lt;SKIN&gt;&lt;TEXT value='inner'/&gt;&lt;/SKIN&gt;\"/></SKIN>");
    struct SCase
    {
        const char* name;
        std::function<void(CGUISkinWidget&)> operation;
        bool modelKept, fontKept;
        size_t subSkinsShown;
    };
    const SCase cases[] = {
        {"close", [](CGUISkinWidget& hosted) { hosted.Destroy(); }, true, true, 1},
        {"clear", [](CGUISkinWidget& hosted) { hosted.UnloadSkin(); }, false, false, 0},
        {"disconnect", [](CGUISkinWidget& hosted) { hosted.GetSkinData().Disconnect(); }, true, true, 0},
    };
    for (const SCase& c : cases)
    {
        {
            CGUISkinWidget hosted;
            hosted.SetSize(Core::C2DSize(100, 60));
            ASSERT_TRUE(hosted.LoadSkinFile(skin.c_str(), 1.0)) << Boxes();
            ASSERT_TRUE(hosted.CreateIn(window.GetNativeHandle()));
            Tests::PumpMessages();
            ASSERT_TRUE(hosted.GetSkinData().GetLoadedState().IsLoaded());
            ASSERT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(fontPath));
            ASSERT_EQ(SubSkinsShown(*hosted.GetLightWidget()), 1u);
            ASSERT_NE(hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain"), nullptr);

            c.operation(hosted);
            EXPECT_FALSE(hosted.GetSkinData().GetLoadedState().IsLoaded()) << c.name;
            EXPECT_EQ(hosted.GetSkinData().GetSkinModel().GetObjects().Find("gain") != nullptr, c.modelKept)
                << c.name;
            EXPECT_EQ(AppEngine::CSkinFontFiles::IsRegistered(fontPath), c.fontKept) << c.name;
            EXPECT_EQ(SubSkinsShown(*hosted.GetLightWidget()), c.subSkinsShown) << c.name;
            hosted.Destroy();
        }
        // Whatever was left goes with the widget.
        EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(fontPath)) << c.name;
    }
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

TEST_F(GUISkinWidget, OpacityReachesTheTopLevelWindow)
{
    const Win32::HWND top = window.GetNativeHandle();
    struct SCase
    {
        double opacity;
        bool layered;
        int alpha;
    };
    for (const SCase& c : {SCase{0.0, true, 35}, SCase{0.5, true, 145}, SCase{1.0, false, 0}})
    {
        widget.SetSkinOpacity(c.opacity);
        const bool layered = (Win32::GetWindowLongPtrW(top, Win32::GWL_EXSTYLE) & Win32::WS_EX_LAYERED) != 0;
        EXPECT_EQ(layered, c.layered) << c.opacity;
        if (c.layered)
        {
            Win32::BYTE alpha = 0;
            Win32::GetLayeredWindowAttributes(top, nullptr, &alpha, nullptr);
            EXPECT_EQ(alpha, c.alpha) << c.opacity;
            EXPECT_EQ(widget.GetSkinOpacity(), c.opacity);
        }
        else
            EXPECT_EQ(widget.GetSkinOpacity(), 1.0);
    }
}

TEST_F(GUISkinWidget, RightClickCommandFallsBackToTheDefault)
{
    struct SCount : Core::ICommand
    {
        void Execute() override {}
    } own, fallback;
    AppEngine::CInternalSkinLightWidget& root = dynamic_cast<AppEngine::CInternalSkinLightWidget&>(*widget.GetLightWidget());
    root.GetSkinMouseTarget().SetDefaultRightClickCommand(&fallback, 0);
    EXPECT_EQ(widget.GetRightClickCommand(), &fallback);
    widget.SetRightClickAction(&own);
    EXPECT_EQ(widget.GetRightClickCommand(), &own);
    widget.SetRightClickCommand(nullptr, 0);
    EXPECT_EQ(widget.GetRightClickCommand(), &fallback);
}

} // namespace

namespace
{

struct SOpenCommand : Core::TIReturnCommand<bool>
{
    explicit SOpenCommand(int& runs) : runs(runs) {}
    bool Execute() override { return ++runs, true; }
    int& runs;
};

TEST_F(GUISkinWidget, WhatTheSkinOpensWaitsForTheSkinToRun)
{
    // Loaded without a window, the skin's open commands wait; the window's creation runs them once.
    CGUISkinWidget windowless;
    int runs = 0;
    windowless.GetFactory().GetHandler().GetDefaultOpenList().AddCommand(new SOpenCommand(runs));
    ASSERT_TRUE(windowless.LoadSkinFile(testSkin.c_str(), 1.0));
    EXPECT_FALSE(windowless.IsLoaded());
    EXPECT_EQ(runs, 0);
    windowless.SetSize(Core::C2DSize(50, 50));
    ASSERT_TRUE(windowless.CreateIn(window.GetNativeHandle()));
    EXPECT_TRUE(windowless.IsLoaded());
    EXPECT_EQ(runs, 1);
    windowless.GetSkinData().GetWidgetOpenList().Execute();
    EXPECT_EQ(runs, 1); // done once
    EXPECT_TRUE(windowless.GetSkinData().GetWidgetOpenList().IsOpen());
    windowless.Destroy();
    EXPECT_FALSE(windowless.IsLoaded());
    EXPECT_FALSE(windowless.GetSkinData().GetWidgetOpenList().IsOpen());
    EXPECT_EQ(windowless.GetSkinData().GetWidgetOpenList().GetCount(), 0);
}

} // namespace

namespace
{

// The skin model's change events fire on model and timer threads: the persistent-change
// notification reaches the host on the GUI thread only, and the change count loses nothing.
TEST_F(GUISkinWidget, ChangesFromOtherThreadsReachTheGuiThread)
{
    ASSERT_TRUE(widget.LoadSkinFile(testSkin.c_str(), 1.0));
    const std::thread::id gui = std::this_thread::get_id();
    int notifications = 0;
    bool offThread = false;
    struct SRecord : Core::ICommand
    {
        std::function<void()> body;
        void Execute() override { body(); }
    } record;
    record.body = [&] {
        ++notifications;
        offThread = offThread || std::this_thread::get_id() != gui;
    };
    widget.GetPersistentChangeEvent().AddListener(record);
    AppEngine::ISkinModel& model = widget.GetSkinData().GetSkinModel();
    const std::int32_t before = widget.GetChangeCount();
    // One model thread fires while the GUI thread serves its queue.
    constexpr int changes = 400;
    std::atomic<bool> done{false};
    std::thread modelThread([&model, &done] {
        for (int i = 0; i < changes; ++i)
        {
            dynamic_cast<Core::INotify&>(model.GetPersistentChangeEvent()).Notify();
            dynamic_cast<Core::INotify&>(model.GetModificationEvent()).Notify();
        }
        done = true;
    });
    for (int round = 0; round < 1000000 && (!done || notifications < changes); ++round)
    {
        Tests::PumpMessages();
        std::this_thread::yield();
    }
    modelThread.join();
    Tests::PumpMessages();
    EXPECT_EQ(notifications, changes);
    EXPECT_FALSE(offThread);
    EXPECT_EQ(widget.GetChangeCount() - before, changes);
    widget.GetPersistentChangeEvent().RemoveListener(record);
}

} // namespace

namespace
{

// A skin's scripts act on its model: a param change script maps one param to others through
// a function of a script file beside the skin, which reads a file of the skin's folder.
TEST_F(GUISkinWidget, ASkinsScriptsActOnItsModel)
{
    folder.WriteFile("lib.as", "void mapped(double v) { low = v * 2; high = v * 4;\n"
                               "  file f; if (f.open(\"data.txt\", \"r\") >= 0) { note = f.readLine(); f.close(); } }\n");
    folder.WriteFile("data.txt", "from the skin folder");
    const std::string path = WriteSkin(
        "<SKIN show_warnings='true'><MODEL><PARAM id='src' max='10' on_value_changed_script='mapped(this);'/>"
        "<PARAM id='low' max='100'/><PARAM id='high' max='100'/><STRING id='note'/>"
        "<SCRIPT src='lib.as' requires='*'/></MODEL></SKIN>");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(boxes.empty()) << boxes.front(); // no warning either
    Param("src")->SetValue(3);
    EXPECT_EQ(Param("low")->GetValue(), 6);
    EXPECT_EQ(Param("high")->GetValue(), 12);
    Runtime::IDynamicObject* note = widget.GetSkinData().GetSkinModel().GetObjects().Find("note");
    ASSERT_NE(note, nullptr);
    auto* text = static_cast<DataModel::IConstCaptureString*>(note->GetInterface(DataModel::InterfaceIds::ConstCaptureString));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetValue(), "from the skin folder");
}

// With the user's setting on, "system" runs for a skin from a file and never for one loaded
// from text.
TEST_F(GUISkinWidget, OnlyASkinFromAFileMayRunSystem)
{
    const std::string skin = "<SKIN><MODEL><STRING id='note'/><SCRIPT requires='*' script='int unused = 0;'/>"
                             "<PARAM id='src' max='10' on_value_changed_script='"
                             "try { note = \"\" + system(\"exit 3\"); } catch { note = \"refused\"; }'/>"
                             "</MODEL></SKIN>";
    AngelScriptEngine::CASEngine::SetSystemCommandEnabled(true);
    for (const bool fromFile : {true, false})
    {
        const std::string source = fromFile ? WriteSkin(skin) : skin;
        ASSERT_TRUE(widget.LoadSkin(source.c_str(), 1.0, fromFile)) << fromFile;
        Param("src")->SetValue(1);
        Runtime::IDynamicObject* note = widget.GetSkinData().GetSkinModel().GetObjects().Find("note");
        ASSERT_NE(note, nullptr);
        auto* text = static_cast<DataModel::IConstCaptureString*>(
            note->GetInterface(DataModel::InterfaceIds::ConstCaptureString));
        EXPECT_STREQ(text->GetValue(), fromFile ? "3" : "refused");
    }
    AngelScriptEngine::CASEngine::SetSystemCommandEnabled(false);
}

} // namespace
