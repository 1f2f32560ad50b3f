// The product's default skin on a mixer instance made through vhost's library: the plug-in's
// objects and variables exposed to the skin as the plug-in GUI does, the skin loaded into a
// window without a message, its pictures at both scales against the references, and a fader
// moved by the mouse reaching the mixer's parameter and the host.

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXEffectDescription.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "Platform/Shell/KnownFolders.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/SkinWindowFixture.h"
#include "Tools/vhost/VHostDescription.h"
#include "Tools/vhost/VHostInstance.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"
#include "Velmo/Audio/Plugin/PluginSkinVariables.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/GUIInvisibleActionButton.h"
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace
{

using namespace Velmo;

const char* const DefaultSkinPath = VELMO_DEFAULT_SKIN;

// Stands in for the plug-in GUI's action types: an action that counts its runs.
class CSlotMenuAction : public AppEngine::CBaseCustomAction
{
public:
    explicit CSlotMenuAction(int* runs) : runs(runs) {}
    bool Connect(AppEngine::IAppModelConnect&) override { return true; }
    void Disconnect() override {}
    void Execute() override { ++*runs; }

private:
    int* runs;
};

class CSlotMenuActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    explicit CSlotMenuActionFactory(int* runs) : runs(runs) {}
    ICustomActionFactory* Clone() const override { return new CSlotMenuActionFactory(runs); }
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        // Keeps the element's attributes as the product's actions do (which read them all), so
        // that the skin's report names none of them unknown.
        kept = attributes;
        return new CSlotMenuAction(runs);
    }

private:
    int* runs;
    Containers::CNamedAttributes kept;
};

class DefaultSkin : public Tests::CSkinWindowFixture, public testing::WithParamInterface<double>
{
protected:
    DefaultSkin() : CSkinWindowFixture(int(1280 * GetParam()), int(780 * GetParam()), false) {}

    void SetUp() override
    {
        // The instance makes its user folders: below a temporary home, never the real one.
        ASSERT_FALSE(home.Path().empty());
        Platform::SetKnownFoldersRoot(home.Path().c_str());
        CSkinWindowFixture::SetUp();
        ASSERT_EQ(VelmoExt::AAXPlugin::GetEffectDescriptions(&collection), AAX_SUCCESS);
        ASSERT_FALSE(collection.effects.empty());
        const VHost::CEffect& effect = *collection.effects.front();
        const VHost::CComponent* component = effect.FindComponent(2, 2);
        ASSERT_NE(component, nullptr);
        instance = std::make_unique<VHost::CInstance>(effect, *component, 48000.0);
        std::string error;
        ASSERT_TRUE(instance->Create(error)) << error;
    }
    void TearDown() override
    {
        widget.UnloadSkin();
        CSkinWindowFixture::TearDown();
        instance.reset();
        Platform::SetKnownFoldersRoot(nullptr);
    }

    Audio::Plugin::IPluginGUIConnections& Connections()
    {
        return static_cast<VelmoExt::AAXPlugin::CAAXPluginParameters*>(instance->Parameters())
            ->GetInternals()
            .GetGUIConnections();
    }

    // What the plug-in GUI does around a load: its variables and action types, the pre-parse
    // for the names the skin asks for, the plug-in's objects under those names, the load.
    bool LoadDefaultSkin()
    {
        Containers::CNamedAttributes variables;
        Audio::Plugin::DefinePluginSkinVariables(Connections(), variables);
        AppEngine::CSkinModelFactory& model = widget.GetFactory().GetHandler().GetModelFactory();
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
        for (names->Begin(); !names->IsAtEnd(); names->Next())
            model.SetVariable(names->GetValue(), variables.GetValue(names->GetValue()));
        if (realSlotActions)
            model.RegisterActionFactory("load_plugin_action",
                                        new Audio::PluginHost::CLoadAudioPluginActionFactory(nullptr, nullptr), true);
        else
            model.RegisterActionFactory("load_plugin_action", new CSlotMenuActionFactory(&slotMenuRuns), true);
        for (const char* type : {"load_preset_action", "save_preset_action", "Undo", "Redo"})
            model.RegisterActionFactory(type, new CSlotMenuActionFactory(&guiActionRuns), true);
        AppEngine::CSkinModelExposure* exposure = widget.PrepareSkinFile(DefaultSkinPath);
        if (exposure == nullptr)
            return false;
        Audio::Plugin::ExposePluginObjects(Connections(), widget.GetSkinData().GetSkinModel(), exposure, nullptr,
                                           nullptr, nullptr, nullptr, true);
        return LoadSkinPath(DefaultSkinPath, GetParam());
    }

    // The light widgets of type T in the skin's tree, depth first, each with its position in
    // the skin widget's pixels.
    template <class T>
    std::vector<std::pair<T*, Core::C2DPoint>> Widgets(GUI::ILightWidget* from = nullptr, Core::C2DPoint at = {})
    {
        std::vector<std::pair<T*, Core::C2DPoint>> found;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(
            (from != nullptr ? from : widget.GetLightWidget())->GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
        {
            GUI::ILightWidget* child = children->Get();
            const Core::C2DPoint position(at.x + child->GetPosition().x, at.y + child->GetPosition().y);
            if (auto* typed = dynamic_cast<T*>(child))
                found.emplace_back(typed, position);
            for (const auto& inner : Widgets<T>(child, position))
                found.push_back(inner);
        }
        return found;
    }
    void MouseTo(Core::C2DPoint point)
    {
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        Win32::Testing::MoveMouse(origin.x + point.x, origin.y + point.y);
        Tests::PumpMessages();
    }
    void Button(bool down)
    {
        Win32::Testing::PressMouseButton(0, down);
        Tests::PumpMessages();
    }

    Tests::CTemporaryFolder home;
    VHost::CCollection collection;
    std::unique_ptr<VHost::CInstance> instance;
    int slotMenuRuns = 0;
    // The product's slot action in place of the counting stand-in.
    bool realSlotActions = false;
    int guiActionRuns = 0;
};

TEST_P(DefaultSkin, LoadsWithoutAMessageAndMatchesItsPicture)
{
    ASSERT_TRUE(LoadDefaultSkin()) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    const std::string name = GetParam() == 1.0 ? "default-skin-100" : "default-skin-200";
    EXPECT_TRUE(MatchesPicture(name.c_str(), 8));
}

// IN1's fader (the mixer's "IN1 Gain", host parameter 14) dragged up by the mouse: the mixer's
// parameter rises and the host sees the gesture and the new value; a slot's button runs its menu.
TEST_P(DefaultSkin, AFaderMovedByTheMouseChangesTheMixerAndTheHost)
{
    ASSERT_TRUE(LoadDefaultSkin()) << Boxes();
    auto* gain = Connections().GetInputParams()->GetAt(14);
    ASSERT_STREQ(gain->GetInfo().GetName(), "IN1 Gain");
    const double before = gain->GetValue();
    auto* bound = FindInterface<DataModel::ICaptureParam>("dsp.input14", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(bound, nullptr);
    Core::C2DPoint at;
    DataModel::GUIWidgets::CSkinLinearParamSlider* fader = nullptr;
    for (const auto& [slider, position] : Widgets<DataModel::GUIWidgets::CSkinLinearParamSlider>())
        if (slider->GetParamControl().GetParam() == bound)
            std::tie(fader, at) = std::pair(slider, position);
    ASSERT_NE(fader, nullptr);

    const int x = at.x + fader->GetSize().width / 2;
    const int y = at.y + fader->GetSize().height / 2;
    MouseTo({x, y});
    Button(true);
    const double pressed = gain->GetValue();
    for (int step = 1; step <= 4; ++step)
        MouseTo({x, y - step * int(10 * GetParam())});
    Button(false);
    instance->Pump();

    EXPECT_NE(pressed, before); // a press on the track takes the thumb there
    EXPECT_GT(gain->GetValue(), pressed);
    EXPECT_GT(instance->GetTouches(), 0);
    AAX_IParameter* hosted = instance->FindParameter("IN1 Gain");
    ASSERT_NE(hosted, nullptr);
    std::string shown;
    ASSERT_TRUE(hosted->GetValueString(32, &shown));
    EXPECT_NE(shown, "+0.0 dB") << shown;

    // The self strip's first slot button: the first of the strips' slot buttons (63 x 16, its
    // bypass switch beside it).
    const Core::C2DSize slotSize(int(63 * GetParam()), int(16 * GetParam()));
    std::vector<std::pair<GUI::ILightWidget*, Core::C2DPoint>> slots;
    for (const auto& [button, position] : Widgets<DataModel::GUIWidgets::CGUIInvisibleActionButton>())
        if (button->GetSize() == slotSize)
            slots.emplace_back(button, position);
    ASSERT_EQ(slots.size(), 44u); // four on each of the nine strips, the master and the aux
    MouseTo({slots[0].second.x + slotSize.width / 2, slots[0].second.y + slotSize.height / 2});
    Button(true);
    Button(false);
    EXPECT_EQ(slotMenuRuns, 1);
}

// A slot button of the self strip opens the slot's menu; "Load VST..." and a Debian VST 2
// plug-in chosen in the file dialog put the plug-in into the mixer's slot, and the slot's
// button shows its name.
TEST_P(DefaultSkin, ASlotButtonLoadsADebianPlugInThroughItsMenu)
{
    constexpr char TubeVST2[] = "/usr/lib/vst/ZamTube-vst.so";
    if (GetParam() != 1.0)
        GTEST_SKIP() << "one scale is enough";
    if (access(TubeVST2, R_OK) != 0)
        GTEST_SKIP() << TubeVST2 << " is not installed (Debian package zam-plugins)";
    realSlotActions = true;
    ASSERT_TRUE(LoadDefaultSkin()) << Boxes();
    std::vector<std::string> seen;
    Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
        seen.push_back(request.text);
        Win32::ModalAnswer answer;
        if (request.kind == Win32::ModalKind::Menu)
        {
            // The menu's labels one a line: choose "Load VST...".
            std::istringstream lines(request.text);
            int position = 0;
            for (std::string line; std::getline(lines, line); ++position)
                if (line == "Load VST...")
                {
                    answer.action = Win32::ModalAnswer::Action::Choose;
                    answer.menuPath = {position};
                }
        }
        else if (request.kind == Win32::ModalKind::FileOpenDialog)
        {
            answer.action = Win32::ModalAnswer::Action::Choose;
            answer.path = TubeVST2;
        }
        return answer;
    });

    const Core::C2DSize slotSize(63, 16);
    std::vector<Core::C2DPoint> slots;
    for (const auto& [button, position] : Widgets<DataModel::GUIWidgets::CGUIInvisibleActionButton>())
        if (button->GetSize() == slotSize)
            slots.push_back(position);
    ASSERT_FALSE(slots.empty());
    MouseTo({slots[0].x + slotSize.width / 2, slots[0].y + slotSize.height / 2});
    Button(true);
    Button(false);
    Win32::Testing::SetModalAnswerer({});
    ASSERT_GE(seen.size(), 2u) << (seen.empty() ? "" : seen.front());

    // The slot now holds the plug-in: one of the slot names shows it.
    std::string names;
    for (int p = 0; p < 75; ++p)
    {
        const std::string id = "slot" + std::to_string(p) + ".name";
        if (auto* name = FindInterface<DataModel::IConstCaptureString>(id.c_str(),
                                                                         DataModel::InterfaceIds::ConstCaptureString))
            names += std::string(name->GetValue()) + ";";
    }
    EXPECT_NE(names.find("Tube"), std::string::npos) << names;
}

INSTANTIATE_TEST_SUITE_P(Scales, DefaultSkin, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<double>& info) { return info.param == 1.0 ? "x1" : "x2"; });

} // namespace
