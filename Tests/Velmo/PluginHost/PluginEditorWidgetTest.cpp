// The plug-in editor widget: in a skin (registered under its widget type) it opens the slot's
// plug-in editor in the native window of its element, reports the editor's size for the layout,
// follows the show param and the zoom, idles the editor and lets go when the slot empties;
// outside a skin, the choice between the plug-in's own and the generic editor, and the
// conversion of the editor's pixels to skin units on a high-DPI window.
#include <gtest/gtest.h>

// The skin window fixture can load skins of the test data, which these tests do not use.
#ifndef VELMO_TEST_DATA_DIR
#define VELMO_TEST_DATA_DIR ""
#endif

#include <map>
#include <memory>
#include <string>

#include "FakeAudioPlugin.h"
#include "FakePluginEditor.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/FakePluginGUI.h"
#include "Support/ManualTimerProvider.h"
#include "Support/SkinWindowFixture.h"
#include "Velmo/AppEngine/CustomWidgetWrapper.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"
#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/Win32TestHelpers.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Tests::EditorWidgetTest
{
// A hosted plug-in with an editor of its own, and one without.
class CEditorPlugin : public CFakeAudioPlugin
{
public:
    static constexpr char ClassId[] = "{3C0D6F3E-5B0E-4B8B-9D51-7A0B2E61C001}";
    Audio::Plugin::IPluginEditor* GetEditor() override { return &editor; }
    CFakePluginEditor editor;
};

class CPlainPlugin : public CFakeAudioPlugin
{
public:
    static constexpr char ClassId[] = "{3C0D6F3E-5B0E-4B8B-9D51-7A0B2E61C002}";
};
} // namespace Velmo::Tests::EditorWidgetTest

template struct Velmo::Runtime::TStaticFactory<Velmo::Tests::EditorWidgetTest::CEditorPlugin,
                                               Velmo::Audio::Plugin::IAudioPlugin>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Tests::EditorWidgetTest::CPlainPlugin,
                                               Velmo::Audio::Plugin::IAudioPlugin>;

namespace Velmo::Tests::EditorWidgetTest
{
namespace
{
using namespace Velmo::Win32;
using Audio::PluginHost::CBuiltInPluginPropertyValue;
using Audio::PluginHost::CPluginEditorWidget;
using Audio::PluginHost::CPluginEditorWidgetFactory;

std::unique_ptr<CBuiltInPluginPropertyValue> Loaded(const char* classId)
{
    auto value = std::make_unique<CBuiltInPluginPropertyValue>();
    EXPECT_TRUE(value->LoadPlugin(classId));
    return value;
}

CFakePluginEditor& EditorOf(const CBuiltInPluginPropertyValue& value)
{
    return dynamic_cast<CEditorPlugin&>(*value.GetPlugin()->GetValue()).editor;
}

class PluginEditorWidgetSkin : public CSkinWindowFixture
{
protected:
    PluginEditorWidgetSkin() : CSkinWindowFixture(900, 700) {}
    void SetUp() override
    {
        Win32::Testing::SetVirtualClock(true);
        CSkinWindowFixture::SetUp();
    }
    void TearDown() override
    {
        CSkinWindowFixture::TearDown();
        Win32::Testing::SetVirtualClock(false);
    }
    DataModel::ICaptureCustomProperty* Slot()
    {
        return FindInterface<DataModel::ICaptureCustomProperty>("slot", DataModel::InterfaceIds::CaptureCustomProperty);
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        return FindInterface<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    // The native child window of the skin widget that hosts the editor widget's light widget.
    GUI::CLightWidgetAdapter* HostWindow()
    {
        std::unique_ptr<Containers::IConstIterator<GUI::IWidget>> children(widget.GetChildren(false));
        for (children->Begin(); !children->IsAtEnd(); children->Next())
            if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(const_cast<GUI::IWidget*>(children->Get())))
                if (dynamic_cast<AppEngine::CCustomWidgetWrapper*>(adapter->GetRootWidget()) != nullptr)
                    return adapter;
        return nullptr;
    }
    // The light widget that hosts the editor widget, as the skin laid it out.
    GUI::ILightWidget* Host()
    {
        GUI::CLightWidgetAdapter* window = HostWindow();
        return window != nullptr ? window->GetRootWidget() : nullptr;
    }
    Core::C2DSize HostWindowSize()
    {
        Win32::RECT rect{};
        Win32::GetClientRect(HostWindow()->GetNativeHandle(), &rect);
        return Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top);
    }
};

TEST_F(PluginEditorWidgetSkin, OpensTheSlotsEditorFollowsShowAndZoomAndReportsItsSize)
{
    CPluginEditorWidgetFactory factory; // outlives the skin, which does not own it
    widget.GetFactory().GetHandler().RegisterCustomWidgetFactory(CPluginEditorWidgetFactory::WidgetType, &factory, 0);
    ASSERT_TRUE(LoadSkinText("<SKIN><MODEL><PROPERTY id='slot'/><PARAM id='show' max='1' default='1'/>"
                             "<PARAM id='gui.zoom' min='50' max='300' default='150'/></MODEL>"
                             "<ROW h_margin='15' v_margin='9'>"
                             "<PLUGIN_EDITOR_WIDGET plugin_property_id='slot' show_plugin_param_id='show'/>"
                             "</ROW></SKIN>"))
        << Boxes();
    ASSERT_NE(Host(), nullptr);
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(0, 0)); // an empty slot takes no room

    auto value = Loaded(CEditorPlugin::ClassId);
    CFakePluginEditor& editor = EditorOf(*value);
    Slot()->SetValue(*value);
    EXPECT_EQ(editor.Take(), "scale 1.5,open");
    // The editor opens in the element's own native window, which takes the editor's size.
    ASSERT_NE(HostWindow()->GetNativeHandle(), nullptr);
    EXPECT_EQ(editor.parent, HostWindow()->GetNativeHandle());
    EXPECT_EQ(Win32::GetParent(editor.parent), widget.GetNativeHandle());
    Win32::RECT placed{};
    Win32::GetWindowRect(editor.parent, &placed);
    Win32::POINT corner{placed.left, placed.top};
    Win32::ScreenToClient(widget.GetNativeHandle(), &corner);
    EXPECT_EQ(corner.x, 15);
    EXPECT_EQ(corner.y, 9);
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(640, 480));
    EXPECT_EQ(HostWindowSize(), Core::C2DSize(640, 480));
    editor.Resize(800, 600);
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(800, 600));
    EXPECT_EQ(HostWindowSize(), Core::C2DSize(800, 600));

    // Idle every 50 ms on the skin's timers.
    for (int i = 0; i < 3; ++i)
    {
        Win32::Testing::AdvanceVirtualClock(CPluginEditorWidget::IdlePeriodMs);
        PumpMessages();
    }
    EXPECT_EQ(editor.idles, 3);

    Param("gui.zoom")->SetValue(200);
    EXPECT_EQ(editor.Take(), "scale 2");
    // The editor shows only above 0.5.
    Param("show")->SetValue(0.5);
    EXPECT_EQ(editor.Take(), "close");
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(0, 0));
    Param("show")->SetValue(1);
    EXPECT_EQ(editor.Take(), "scale 2,open");
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(640, 480));

    // A value of the same plug-in (other settings) does not reopen the editor.
    std::unique_ptr<CBuiltInPluginPropertyValue> same(dynamic_cast<CBuiltInPluginPropertyValue*>(value->Clone()));
    same->SetLatency(64);
    Slot()->SetValue(*same);
    EXPECT_TRUE(Slot()->GetValue().IsEqual(*same));
    EXPECT_EQ(editor.Take(), "");

    // An emptied slot closes the editor and lets go of the plug-in.
    const unsigned references = value->GetPlugin()->GetRefCount();
    Slot()->SetValue(CBuiltInPluginPropertyValue());
    EXPECT_EQ(editor.Take(), "close");
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(0, 0));
    EXPECT_LT(value->GetPlugin()->GetRefCount(), references);
}

TEST_F(PluginEditorWidgetSkin, KeepOpenLeavesTheEditorOpenWhenHidden)
{
    CPluginEditorWidgetFactory factory;
    widget.GetFactory().GetHandler().RegisterCustomWidgetFactory(CPluginEditorWidgetFactory::WidgetType, &factory, 0);
    ASSERT_TRUE(LoadSkinText("<SKIN><MODEL><PROPERTY id='slot'/><PARAM id='show' max='1' default='1'/></MODEL>"
                             "<PLUGIN_EDITOR_WIDGET plugin_property_id='slot' show_plugin_param_id='show' "
                             "keep_open='true'/></SKIN>"))
        << Boxes();
    auto value = Loaded(CEditorPlugin::ClassId);
    Slot()->SetValue(*value);
    EXPECT_EQ(EditorOf(*value).Take(), "open"); // no zoom param: no scale
    Param("show")->SetValue(0);
    EXPECT_EQ(EditorOf(*value).Take(), "");
    EXPECT_EQ(Host()->GetSize(), Core::C2DSize(0, 0));
}

// A skin GUI as the generic editor needs one; the last one made is at hand.
class CTestSkinGUI : public CFakePluginGUI
{
public:
    CTestSkinGUI() { last = this; }
    ~CTestSkinGUI() override { last = nullptr; }
    void SetPollSources(bool) {}
    void SetGenericEditorVariables(bool) {}
    void SetSkinFile(const char* path) { skinFile = path != nullptr ? path : ""; }
    // The record lives for the call only: what it names is kept.
    void Connect(Audio::Plugin::IPluginGUIConnections* value) override
    {
        CFakePluginGUI::Connect(value);
        product = value != nullptr ? value->GetProductInfo() : nullptr;
    }
    std::string skinFile;
    const Audio::DSP::IConstFilterProductInfo* product = nullptr;
    static inline CTestSkinGUI* last = nullptr;
};

// The model connection of a widget outside a skin: objects by id, manual timers, a notifier.
class CTestConnect : public AppEngine::IAppGuiConnect, public AppEngine::IAppGuiNotifier
{
public:
    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        const auto found = objects.find(id);
        return found != objects.end() ? found->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return nullptr; }
    System::ITimerProvider* GetTimerProvider() override { return &timers; }
    AppEngine::IAppGuiNotifier* GetNotifier() override { return this; }
    void Invalidate(int, int, int, int) override {}
    void UpdateSize() override { ++sizeUpdates; }

    std::map<std::string, std::unique_ptr<Runtime::IDynamicObject>> objects;
    CManualTimerProvider timers;
    int sizeUpdates = 0;
};

struct SWidgetOutsideSkin
{
    SWidgetOutsideSkin()
    {
        connection.objects["slot"].reset(DataModel::CModelObjectWrapper().CreateDynamicObject(
            static_cast<DataModel::ICaptureCustomProperty*>(&slot), 0));
        attributes.SetValue("plugin_property_id", "slot");
    }
    // The native widget the editor opens in.
    void Publish(GUI::IWidget* widget)
    {
        auto* object = new Runtime::CDynamicObject;
        object->AddInterface(new Core::TOwnership<GUI::IWidget>(widget, 0), DataModel::InterfaceIds::Widget);
        connection.objects["velmoUI.current_widget"].reset(object);
    }
    DataModel::Objects::CCaptureCustomProperty slot{nullptr};
    CTestConnect connection;
    Containers::CNamedAttributes attributes;
};

TEST(PluginEditorWidget, ShowsThePluginsOwnEditorUnlessTheGenericOneIsAskedForWithASkin)
{
    const struct
    {
        bool useGeneric;
        const char* skinPath;
        bool ownEditor;
        const char* shown; // "own", "generic" or "none"
    } cases[] = {
        {false, "/g.xml", true, "own"},
        {true, nullptr, true, "own"},
        {true, "/g.xml", true, "generic"},
        {false, "/g.xml", false, "generic"},
        {true, nullptr, false, "none"},
    };
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.useGeneric ? "generic asked, " : "") + (c.skinPath ? "skin, " : "") +
                                 (c.ownEditor ? "own editor" : "no own editor");
        const std::string shown = c.shown;
        SWidgetOutsideSkin f;
        auto value = Loaded(c.ownEditor ? CEditorPlugin::ClassId : CPlainPlugin::ClassId);
        f.slot.SetValue(*value);
        if (c.useGeneric)
            f.attributes.SetValue("use_generic_editor", "true");
        if (c.skinPath)
            f.attributes.SetValue("generic_editor_skin_path", c.skinPath);
        CPluginEditorWidgetFactory factory(Audio::PluginHost::MakeGenericPluginEditor<CTestSkinGUI>());
        std::unique_ptr<AppEngine::ICustomWidget> custom(factory.CreateWidget(f.attributes));
        auto& widget = dynamic_cast<CPluginEditorWidget&>(*custom);
        ASSERT_TRUE(widget.Connect(f.connection)) << name;
        EXPECT_EQ(f.connection.timers.GetTimerCount(), 1);
        Audio::Plugin::IPluginEditor* editor = widget.GetEditor();
        CTestSkinGUI* gui = CTestSkinGUI::last; // made only when needed
        EXPECT_EQ(gui != nullptr, shown == "generic") << name;
        Audio::Plugin::IAudioPlugin* instance = value->GetPlugin()->GetValue();
        if (shown == "own")
            EXPECT_EQ(editor, instance->GetEditor()) << name;
        else if (shown == "none")
            EXPECT_EQ(editor, nullptr) << name;
        else
        {
            ASSERT_TRUE(editor != nullptr && gui != nullptr) << name;
            EXPECT_NE(editor, instance->GetEditor()) << name;
            // The generic editor's skin GUI shows this plug-in, from the widget's skin.
            EXPECT_EQ(gui->product, &instance->GetProductInfo());
            EXPECT_EQ(gui->skinFile, "/g.xml");
            editor->SetScaleFactor(1.25);
            EXPECT_EQ(gui->scaleFactor, 1.25);
        }
        widget.Disconnect();
        EXPECT_EQ(f.connection.timers.GetTimerCount(), 0);
        EXPECT_EQ(widget.GetEditor(), nullptr) << name; // the plug-in is let go
        if (gui != nullptr)
        {
            EXPECT_EQ(gui->product, nullptr) << name;
        }
    }
}

TEST(PluginEditorWidget, AMissingSlotIsLoggedAndFailsTheConnection)
{
    const struct
    {
        const char* id;
        const char* message;
    } cases[] = {
        {"missing", "missing: Unknown identifier (object does not exist)."},
        {"timer", "timer: Unknown object identifier (wrong object type)."},
    };
    for (const auto& c : cases)
    {
        SWidgetOutsideSkin f;
        auto* notAProperty = new Runtime::CDynamicObject;
        notAProperty->AddInterface(new Core::TOwnership<System::ITimerProvider>(&f.connection.timers, 0),
                                   "{0E1F3C55-7A5B-4E42-9B1E-2F6C1D9A7E01}");
        f.connection.objects["timer"].reset(notAProperty);
        f.attributes.SetValue("plugin_property_id", c.id);
        CoreUtilities::CMemMessageLog log;
        CPluginEditorWidget widget(f.attributes, {});
        widget.SetMessageLog(&log);
        EXPECT_FALSE(widget.Connect(f.connection));
        ASSERT_EQ(log.GetEntries().size(), 1u) << c.id;
        EXPECT_STREQ(log.GetEntries()[0].text.GetCString(), c.message);
        EXPECT_EQ(widget.GetWidth(), 0);
        widget.Disconnect();
    }
}

// A DPI-aware thread on a 144-dpi monitor for the life of the object.
struct SDpiAware144
{
    SDpiAware144()
    {
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        Win32::Testing::SetSystemDpi(144);
    }
    ~SDpiAware144()
    {
        Win32::Testing::ResetDpiAwareness();
        Win32::Testing::SetSystemDpi(96);
    }
};

TEST(PluginEditorWidget, EditorPixelsBecomeSkinUnitsOnAHighDpiWindow)
{
    SDpiAware144 dpi;
    Recorder recorder;
    const HWND window = CreateRecordingWindow(&recorder, nullptr, WS_POPUP, RECT{0, 0, 400, 300});
    auto* native = new GUI::CWidgetAdapter(window); // deletes itself with its window
    {
        SWidgetOutsideSkin f;
        f.Publish(native);
        auto value = Loaded(CEditorPlugin::ClassId);
        CFakePluginEditor& editor = EditorOf(*value);
        editor.openWidth = 600;
        editor.openHeight = 300;
        CPluginEditorWidget widget(f.attributes, {});
        ASSERT_TRUE(widget.Connect(f.connection));
        EXPECT_EQ(editor.Take(), "");
        f.slot.SetValue(*value);
        EXPECT_EQ(editor.Take(), "open");
        EXPECT_EQ(editor.parent, window);
        EXPECT_EQ(widget.GetWidth(), 400);
        EXPECT_EQ(widget.GetHeight(), 200);
        EXPECT_GE(f.connection.sizeUpdates, 1);
        f.connection.timers.Advance(CPluginEditorWidget::IdlePeriodMs * 2);
        EXPECT_EQ(editor.idles, 2);
        widget.Disconnect();
        EXPECT_EQ(editor.Take(), "close");
    }
    DestroyWindow(window);
}

} // namespace
} // namespace Velmo::Tests::EditorWidgetTest
