// Sub-skins inside a running skin: loads from inline text and from files under a root path,
// reload requests queued on the skin's thread, the state carried across reloads, fallbacks,
// deferred loads, and a collection of sub-skins that grows and shrinks.
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmo;
using AppEngine::CGUISubSkinLightWidget;

namespace
{

constexpr const char* hostSkin =
    "<SKIN><MODEL><PARAM id='gain' default='0.5' persistent='true'/></MODEL></SKIN>";
constexpr const char* innerSkin = "<SKIN><MODEL><PARAM id='level' max='1' default='0.25' persistent='true'/>"
                                  "<REQUIRED_OBJECTS object_ids='gain'/></MODEL></SKIN>";

DataModel::ICaptureParam* ParamOf(AppEngine::ISkinUI& ui, const char* id)
{
    Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
    return object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                   object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                             : nullptr;
}

class SubSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::SetModalAnswerer([this](const Win32::ModalRequest& request) {
            boxes.push_back(request.text);
            return Win32::ModalAnswer{};
        });
        window.SetSize(Core::C2DSize(200, 100));
        ASSERT_TRUE(window.Create(nullptr));
        ASSERT_TRUE(host.CreateInWindow(window));
        ASSERT_TRUE(host.LoadSkin(hostSkin, 1.0, false));
        ASSERT_TRUE(host.IsLoaded());
    }
    void TearDown() override
    {
        subs.clear();
        host.Destroy();
        window.Destroy();
        Tests::PumpMessages();
        Win32::Testing::SetModalAnswerer({});
    }
    CGUISubSkinLightWidget& AddSub()
    {
        subs.push_back(std::make_unique<CGUISubSkinLightWidget>(host.GetSkinUI(), nullptr,
                                                                AppEngine::CSkinUIElementsHandler::CHandlerState(),
                                                                nullptr));
        return *subs.back();
    }

    std::vector<std::string> boxes;
    Tests::CTemporaryFolder folder;
    GUI::CFrameWindow window;
    AppEngine::CGUISkinWidget host;
    std::vector<std::unique_ptr<CGUISubSkinLightWidget>> subs;
};

TEST_F(SubSkin, InlineSkinLoadsOnTheSkinThreadAndSharesTheParentsObjects)
{
    CGUISubSkinLightWidget& sub = AddSub();
    int sourceEvents = 0, textEvents = 0;
    struct SCounter : Core::ICommand
    {
        explicit SCounter(int& n) : n(n) {}
        void Execute() override { ++n; }
        int& n;
    } onSource(sourceEvents), onText(textEvents);
    sub.GetSourceChangedEvent().AddListener(onSource);
    sub.GetInnerTextChangedEvent().AddListener(onText);

    // A fresh sub-skin loads at once.
    sub.SetInnerText(innerSkin);
    EXPECT_TRUE(sub.IsLoaded());
    EXPECT_EQ(sourceEvents, 1); // the kind changed
    EXPECT_EQ(textEvents, 1);
    ASSERT_NE(ParamOf(*sub.GetSkinUI(), "level"), nullptr);
    EXPECT_EQ(ParamOf(*sub.GetSkinUI(), "gain"), ParamOf(*host.GetSkinUI(), "gain"));
    EXPECT_STREQ(sub.GetSkinText(), innerSkin);
    EXPECT_EQ(sub.GetSkinFile(), nullptr);

    // Running now: a change of source becomes a request that runs on the skin's thread and
    // keeps the values of the running model.
    ParamOf(*sub.GetSkinUI(), "level")->SetValue(0.75);
    std::string changed = innerSkin;
    changed.replace(changed.find("<MODEL>"), 7, "<MODEL><PARAM id='extra' persistent='true'/>");
    sub.SetInnerText(changed.c_str());
    EXPECT_FALSE(sub.IsLoaded());
    EXPECT_EQ(sub.GetPendingRequestCount(), 1);
    Tests::PumpMessages();
    EXPECT_EQ(sub.GetPendingRequestCount(), 0);
    ASSERT_TRUE(sub.IsLoaded());
    ASSERT_NE(ParamOf(*sub.GetSkinUI(), "extra"), nullptr);
    EXPECT_EQ(ParamOf(*sub.GetSkinUI(), "level")->GetValue(), 0.75);
    EXPECT_EQ(textEvents, 2);
    EXPECT_EQ(sourceEvents, 1);

    // The same text with a state only applies the state.
    AppEngine::CModelState state;
    sub.SaveState(state);
    ParamOf(*sub.GetSkinUI(), "level")->SetValue(0.1);
    sub.SetSource(changed.c_str(), 1, &state);
    EXPECT_EQ(sub.GetPendingRequestCount(), 0);
    EXPECT_EQ(ParamOf(*sub.GetSkinUI(), "level")->GetValue(), 0.75);

    // An empty source unloads.
    sub.SetInnerText("");
    Tests::PumpMessages();
    EXPECT_TRUE(sub.IsLoaded()); // nothing to load is no failure
    EXPECT_EQ(ParamOf(*sub.GetSkinUI(), "level"), nullptr);
    sub.GetSourceChangedEvent().RemoveListener(onSource);
    sub.GetInnerTextChangedEvent().RemoveListener(onText);
}

// A nested skin is loaded only while its host is, and says so when the host's state changes.
TEST_F(SubSkin, ANestedSkinIsLoadedOnlyWhileItsHostIs)
{
    CGUISubSkinLightWidget& sub = AddSub();
    sub.SetInnerText(innerSkin);
    ASSERT_TRUE(sub.IsLoaded());
    int changes = 0;
    struct SCounter : Core::ICommand
    {
        explicit SCounter(int& n) : n(n) {}
        void Execute() override { ++n; }
        int& n;
    } onChange(changes);
    AppEngine::CSkinLoadedState& state = sub.GetSkinData().GetLoadedState();
    state.GetChangedEvent().AddListener(onChange);
    AppEngine::CSkinLoadedState& hostState = host.GetSkinData().GetLoadedState();
    hostState.SetLoaded(false);
    EXPECT_FALSE(sub.IsLoaded());
    EXPECT_FALSE(state.IsLoaded());
    EXPECT_EQ(changes, 1);
    hostState.SetLoaded(false); // no change, no event
    EXPECT_EQ(changes, 1);
    hostState.SetLoaded(true);
    EXPECT_TRUE(sub.IsLoaded());
    EXPECT_EQ(changes, 2);
    state.GetChangedEvent().RemoveListener(onChange);
}

TEST_F(SubSkin, FilesResolveUnderTheRootPathAndFallBackToTheDefault)
{
    folder.WriteFile("skins/inner.vuiml", innerSkin);
    folder.WriteFile("skins/broken.vuiml", "<SKIN><MODEL><FORMULA_PARAM id='f' formula='1+'/></MODEL></SKIN>");
    CGUISubSkinLightWidget& sub = AddSub();
    sub.SetRootPath((folder / "skins").c_str());
    sub.SetDefaultSource("inner.vuiml");

    sub.SetSourcePath("inner.vuiml");
    EXPECT_TRUE(sub.IsLoaded());
    EXPECT_NE(ParamOf(*sub.GetSkinUI(), "level"), nullptr);

    struct SCase
    {
        const char* path;
        bool reported; // a missing file fails silently
    };
    for (const SCase& c : {SCase{"missing.vuiml", false}, SCase{"broken.vuiml", true}})
    {
        boxes.clear();
        sub.SetSourcePath(c.path);
        Tests::PumpMessages();
        EXPECT_TRUE(sub.IsLoaded()) << c.path; // the default written in the skin took over
        EXPECT_NE(ParamOf(*sub.GetSkinUI(), "level"), nullptr) << c.path;
        EXPECT_EQ(boxes.size(), c.reported ? 1u : 0u) << c.path;
    }

    // Inline text falls back only when asked to.
    sub.SetInnerText("<SKIN><MODEL><FORMULA_PARAM id='f' formula='1+'/></MODEL></SKIN>");
    Tests::PumpMessages();
    EXPECT_FALSE(sub.IsLoaded());
    EXPECT_EQ(ParamOf(*sub.GetSkinUI(), "level"), nullptr);
}

// A nested skin that fails to load on its own reports in a box of its own, owned by no window,
// named after its source.
TEST_F(SubSkin, ItsLoadReportHasNoOwnerWindow)
{
    std::vector<Win32::HWND> owners;
    std::vector<std::string> texts;
    Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
        owners.push_back(request.window);
        texts.push_back(request.text);
        return Win32::ModalAnswer{};
    });
    CGUISubSkinLightWidget& sub = AddSub();
    sub.SetInnerText("<SKIN><MODEL><FORMULA_PARAM id='f' formula='1+'/></MODEL></SKIN>");
    Tests::PumpMessages();
    EXPECT_FALSE(sub.IsLoaded());
    EXPECT_EQ(owners, std::vector<Win32::HWND>{nullptr});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find("There were errors while loading innerVUIML:"), std::string::npos) << texts.front();
}

// Each source chooses its own report settings: one that hid its messages does not hide the
// report of the source loaded after it.
TEST_F(SubSkin, EachSourceChoosesItsOwnReportSettings)
{
    // Fails in the main pass, after the root element chose its settings.
    const std::string broken = "<MODEL><PARAM_LINK from='missing' to='nothing'/></MODEL></SKIN>";
    const struct
    {
        std::string first, second;
        std::size_t boxes;
    } cases[] = {
        {"<SKIN show_messages='false'/>", "<SKIN>" + broken, 1},
        {"<SKIN show_messages='false'/>", "<SKIN show_messages='true'>" + broken, 1},
        {"<SKIN/>", "<SKIN show_messages='false'>" + broken, 0},
    };
    for (const auto& c : cases)
    {
        CGUISubSkinLightWidget& sub = AddSub();
        sub.SetInnerText(c.first.c_str());
        ASSERT_TRUE(sub.IsLoaded()) << c.first;
        boxes.clear();
        sub.SetInnerText(c.second.c_str());
        Tests::PumpMessages();
        EXPECT_FALSE(sub.IsLoaded()) << c.second;
        EXPECT_EQ(boxes.size(), c.boxes) << c.first << " then " << c.second;
    }
}

TEST_F(SubSkin, DisabledLoadsWaitAndCollectionsGrowAndShrink)
{
    CGUISubSkinLightWidget& sub = AddSub();
    sub.SetLoadEnabled(false);
    EXPECT_TRUE(sub.PostBuildLoad());
    EXPECT_TRUE(sub.HasDeferredRequest());
    EXPECT_FALSE(sub.IsLoaded());
    sub.SetInnerText(innerSkin); // replaces the deferred request
    EXPECT_FALSE(sub.IsLoaded());
    sub.SetLoadEnabled(true);
    Tests::PumpMessages();
    EXPECT_TRUE(sub.IsLoaded());
    EXPECT_FALSE(sub.HasDeferredRequest());

    // A collection of sub-skins: items come and go, each with its own model.
    for (int count : {3, 5, 1, 4})
    {
        while (static_cast<int>(subs.size()) > count)
            subs.pop_back();
        while (static_cast<int>(subs.size()) < count)
            AddSub().SetInnerText(innerSkin);
        Tests::PumpMessages();
        for (auto& item : subs)
        {
            EXPECT_TRUE(item->IsLoaded());
            EXPECT_NE(ParamOf(*item->GetSkinUI(), "level"), nullptr);
        }
    }
    // A request still queued when its sub-skin goes does nothing.
    subs.back()->SetInnerText("<SKIN/>");
    subs.pop_back();
    Tests::PumpMessages();
}

} // namespace

namespace
{

struct SRootProvider : AppEngine::ISkinUIProvider
{
    explicit SRootProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

TEST(SubSkinRootPath, TheSubSkinsOwnFilesResolveUnderItsRoot)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("lib/part.vuiml", "<DUMMY><REQUIRED_OBJECTS object_ids='from_root'/></DUMMY>");
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser(&log);
    AppEngine::CGUISkinData ui(nullptr, nullptr, nullptr, nullptr, &log);
    SRootProvider provider(ui);
    AppEngine::CSkinUIFactory factory(&log, &parser, &provider, nullptr, nullptr);
    const std::string skin = "<SKIN><VUIML_WIDGET root_path=\"" + (folder / "lib") +
                             "\" innerVUIML=\"&lt;SKIN&gt;&lt;MODEL&gt;&lt;INCLUDE file='part.vuiml'/&gt;"
                             "&lt;/MODEL&gt;&lt;/SKIN&gt;\"/></SKIN>";
    EXPECT_TRUE(factory.PreParseSkinString(skin.c_str()));
    EXPECT_TRUE(ui.GetSkinModel().GetRequiredNames().Accepts("from_root"));
    // Without the root the file is looked for elsewhere and not found.
    AppEngine::CGUISkinData other(nullptr, nullptr, nullptr, nullptr, &log);
    SRootProvider otherProvider(other);
    AppEngine::CSkinUIFactory plain(&log, &parser, &otherProvider, nullptr, nullptr);
    std::string unrooted = skin;
    unrooted.erase(unrooted.find(" root_path"), unrooted.find(" innerVUIML") - unrooted.find(" root_path"));
    EXPECT_FALSE(plain.PreParseSkinString(unrooted.c_str()));
    EXPECT_FALSE(other.GetSkinModel().GetRequiredNames().Accepts("from_root"));
}

} // namespace
