// Script canvas and 3-D view elements that cannot be built: each reports its error, and its
// end tag leaves the enclosing cells, widgets and 3-D containers as they were, so the rest
// of the skin still loads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Command.h"
#include "Velmo/GUIWidgets/3DColorSurface.h"
#include "Velmo/GUIWidgets/3DViewerAdapters.h"
#include "Velmo/GUIWidgets/3DXYZCurves.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/OpenGL/GUI3DObjectViewer.h"
#include "Velmo/Graphics/2DGraphics.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::Tests
{
namespace
{

// An engine whose commands compile unless the text says "bad"; it records what it compiled.
struct SFakeScripts : AppEngine::IAppScriptEngine
{
    // Points at the factory's list, so entries outlast this engine. It is dereferenced without a
    // check, so it has to be set before the first AddScriptCommand.
    std::vector<std::string>* compiled = nullptr;
    void Disconnect() override {}
    Core::ICommand* AddScriptCommand(const char* text, const char* objectId, const char*, int) override
    {
        // The text is recorded before it is judged, so a refused script is listed too: "bad" for
        // object "c" gives "bad@c". A null id adds nothing after the sign, as in "gl@".
        compiled->push_back(std::string(text) + "@" + (objectId != nullptr ? objectId : ""));
        struct SNothing : Core::ICommand
        {
            void Execute() override {}
        };
        // The comparison is with the whole text, so a script that merely contains "bad" still
        // compiles. The command comes from new and the engine keeps no pointer to it.
        return std::string(text) == "bad" ? nullptr : new SNothing();
    }
};

// Collects into one list what its engines compile. The engines point into that list, so a test
// declares the factory before the skin: locals are destroyed in reverse order, and the factory
// then goes last.
struct SFakeFactory : AppEngine::IAppScriptEngineFactory
{
    std::vector<std::string> compiled;
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions*) override
    {
        auto* engine = new SFakeScripts();
        // Linked before the engine is handed out, because AddScriptCommand writes through this
        // pointer.
        engine->compiled = &compiled;
        return engine;
    }
};

// The handler's depths and current cell, widget and 3-D container at a point of the skin.
struct SLevels
{
    // The order of these members matters: LevelsOf fills them by position. The defaulted
    // comparison covers the three depths and the three pointers, so two levels are equal only when
    // the very same cell, widget and 3-D object are current.
    std::size_t cells, widgets, records;
    void* cell;
    void* widget;
    void* object3D;
    bool operator==(const SLevels&) const = default;
};

SLevels LevelsOf(const AppEngine::CSkinUIElementsHandler& handler)
{
    // Positional initialisers in the order of the members of SLevels. The three depths share one
    // type and the three pointers are void, so swapping two of a kind would still compile.
    return {handler.GetCellDepth(),
            handler.GetWidgetDepth(),
            handler.GetCreationRecordDepth(),
            handler.GetCurrentCell(),
            handler.GetCurrentWidgetEntry().lightWidget,
            handler.GetCurrent3DObject()};
}

// An engine that compiles commands with the script engine core, drawing interface imported.
struct SCoreScripts : AppEngine::IAppScriptEngine
{
    CoreUtilities::CMemMessageLog* log = nullptr;
    AngelScriptEngine::CASEngine engine;
    // Owns its compiled script and runs it with the log stored beside it, so both have to be set
    // before Execute is called.
    struct SScriptCommand : Core::ICommand
    {
        std::unique_ptr<AngelScriptEngine::IASScript> script;
        Core::IMessageLog* log;
        void Execute() override { script->Execute(log); }
    };
    void Disconnect() override {}
    Core::ICommand* AddScriptCommand(const char* text, const char*, const char* path, int line) override
    {
        // The engine is created before the namespace is imported into it, and both come before
        // compiling, since the script names types from "Ve::Graphics". If either step fails, no
        // command is made.
        if (!engine.Create(log, true, false) || !engine.ImportNamespace("Ve::Graphics"))
            return nullptr;
        auto* command = new SScriptCommand();
        // A null path is replaced by "canvas" as the name given to the compiler. The result may be
        // null, which is checked below before the command is returned.
        command->script.reset(engine.CompileScript(text, log, path != nullptr ? path : "canvas", line));
        command->log = log;
        // The comma expression deletes the half-built command first and then yields null, so a
        // script that does not compile leaks nothing and the caller sees the same result as for a
        // failed import.
        if (command->script == nullptr)
            return delete command, nullptr;
        return command;
    }
};

struct SCoreFactory : AppEngine::IAppScriptEngineFactory
{
    CoreUtilities::CMemMessageLog* log = nullptr;
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions*) override
    {
        auto* engine = new SCoreScripts();
        // The log pointer is copied when the engine is made, so a log set on the factory later
        // does not reach engines that already exist.
        engine->log = log;
        return engine;
    }
};

} // namespace

TEST(SkinUIScriptCanvasTest, CanvasScriptDrawsIntoTheWidget)
{
    // Declared before the skin so that it is destroyed after it, as the skin's model is given a
    // pointer to this factory.
    SCoreFactory engines;
    SProbeSkin skin;
    // The log belongs to the skin, so it can be set only once the skin exists, and it has to be
    // set before loading makes the factory create an engine.
    engines.log = &skin.log;
    skin.ui.GetSkinModel().SetScriptEngineFactory(&engines);
    GUI::ILightWidget* canvas = nullptr;
    // The script fills the rectangle from 0,0 with size 4x6 in a canvas of 8x6: the left half
    // turns red and the right half is left untouched. The probe sits inside the element, where the
    // canvas is the current widget.
    const char* text = R"(<SKIN><MODEL><REQUIRED_OBJECTS object_ids='c.Invalidate;c.text_color.r'/></MODEL><CANVAS id="c" text_color="#102030" width="8" height="6" render_script="
        Ve::Graphics::Context@ g = Ve::Graphics::GetCurrentContext();
        g.source.SetRGB(1, 0, 0);
        g.path.Rectangle(0, 0, 4, 6);
        g.FillPath();"><PROBE/></CANVAS></SKIN>)";
    ASSERT_TRUE(skin.Load(text, [&](auto& handler, auto&) {
        // Taken while the canvas element is still open; after its end tag the current widget entry
        // would be another one.
        canvas = handler.GetCurrentWidgetEntry().lightWidget;
        return true;
    })) << skin.Messages(0);
    ASSERT_NE(nullptr, canvas);
    Graphics::I2DGraphics* graphics = canvas->GetGraphics();
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(Core::C2DSize(8, 6), graphics->GetSize());
    EXPECT_TRUE(graphics->IsTransparent());

    Graphics::CDIBBitmap bitmap{Core::C2DSize(8, 6), 32};
    // Cleared first so that pixels the script leaves alone have a known value, black, to be
    // compared with below.
    bitmap.Clear();
    std::unique_ptr<Graphics::IDrawSurface> surface{bitmap.CreateDrawSurface()};
    graphics->Draw(*surface);
    // Column 1 lies within the 4 filled columns and column 6 lies beyond them. Testing both shows
    // that the script ran and that its fill stopped at the rectangle's edge.
    EXPECT_EQ(Core::CColor(255, 0, 0), Graphics::GetBitmapPixel(bitmap, Core::C2DPoint(1, 3)));
    EXPECT_EQ(Core::CColor(0, 0, 0), Graphics::GetBitmapPixel(bitmap, Core::C2DPoint(6, 3)));
    // The surface the script reached through GetCurrentContext is current only during the drawing;
    // once Draw has returned, none may be left behind.
    EXPECT_EQ(nullptr, Graphics::GetCurrentDrawSurface());
    EXPECT_EQ("", skin.Messages(0));

    // ".Invalidate" and a text colour change redraw the whole canvas; an equal colour does not.
    struct SRedraws : Core::TIArgCommand<const Core::C2DRectangle&>
    {
        std::vector<std::string> areas;
        void Execute(const Core::C2DRectangle& a) override
        {
            // Written as "x,y widthxheight", so a redraw of the whole canvas reads "0,0 8x6".
            areas.push_back(std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                            std::to_string(a.height));
        }
    } redraws;
    // The listener is a local declared after the skin and is destroyed before it, so it has to be
    // removed at the end of the test, while the graphics still exist.
    graphics->GetRedrawEvent().AddListener(redraws);
    auto* invalidate = skin.Find<DataModel::Objects::IConstAction>("c.Invalidate", DataModel::InterfaceIds::ConstAction);
    auto* red = skin.Find<DataModel::ICaptureParam>("c.text_color.r", DataModel::InterfaceIds::CaptureParam);
    ASSERT_TRUE(invalidate != nullptr && red != nullptr);
    // A channel of the colour is exposed as a fraction: 0x10 is 16, and 16 / 255 is about 0.063.
    EXPECT_NEAR(0x10 / 255.0, red->GetValue(), 1e-6);
    // The action is executed through its command interface. The cast is to a reference, so an
    // object without that interface throws here instead of giving a null pointer.
    dynamic_cast<Core::ICommand&>(*invalidate).Execute();
    // Writes the value the channel already has, which must not ask for a redraw; the next write
    // does change it.
    red->SetValue(0x10 / 255.0);
    red->SetValue(1.0);
    // Two entries are expected from three steps: one from the invalidation and one from the change
    // to 1.0. A third entry would mean that the equal colour had caused a redraw.
    EXPECT_EQ((std::vector<std::string>(2, "0,0 8x6")), redraws.areas);
    graphics->GetRedrawEvent().RemoveListener(redraws);
}

TEST(SkinUIScriptCanvasTest, View3DTakesItsViewpointAsHome)
{
    SFakeFactory engines;
    SProbeSkin skin;
    skin.ui.GetSkinModel().SetScriptEngineFactory(&engines);
    GUI::OpenGL::CGUI3DObjectViewer* view = nullptr;
    // The probe stands before the script object, directly inside the view, so the current widget
    // is the viewer. The object gets its ".Invalidate" because the model asks for it by name.
    ASSERT_TRUE(skin.Load(R"(<SKIN><MODEL><REQUIRED_OBJECTS object_ids='o.Invalidate'/></MODEL>
        <VIEW_3D x_ratio="0.5" transform.ty="1" transform.rx="30"><PROBE/>
        <GL_OBJECT_3D id="o" render_script="gl"/></VIEW_3D></SKIN>)",
                          [&](auto& handler, auto&) {
                              view = dynamic_cast<GUI::OpenGL::CGUI3DObjectViewer*>(
                                  handler.GetCurrentWidgetEntry().widget);
                              return true;
                          }))
        << skin.Messages(0);
    ASSERT_NE(nullptr, view);
    EXPECT_FLOAT_EQ(0.5f, view->GetXRatio());
    EXPECT_FLOAT_EQ(1.0f, view->GetZRatio());
    // Moves the view away from where the skin put it, once on an axis the skin set and once on an
    // axis it left alone, so that the reset has something to undo in both.
    view->SetTranslationZ(-5);
    view->SetRotationX(0);
    view->ResetView();
    // Home is made up of the element's attributes and the defaults: ty 1 and rx 30 were given,
    // while tx 0 and tz -2 come from the viewer itself.
    EXPECT_FLOAT_EQ(0.0f, view->GetTranslationX());
    EXPECT_FLOAT_EQ(1.0f, view->GetTranslationY());
    EXPECT_FLOAT_EQ(-2.0f, view->GetTranslationZ());
    EXPECT_NEAR(30.0, view->GetRotationX(), 1e-4);

    // The script object's ".Invalidate" reaches the view through its root.
    int changes = 0;
    struct SCount : Core::ICommand
    {
        int* count;
        void Execute() override { ++*count; }
    } counter;
    // The pointer has no initial value, so it is set before the counter is added as a listener; an
    // event arriving earlier would write through an undefined address.
    counter.count = &changes;
    view->GetRoot()->GetChangedEvent().AddListener(counter);
    auto* invalidate = skin.Find<DataModel::Objects::IConstAction>("o.Invalidate", DataModel::InterfaceIds::ConstAction);
    ASSERT_NE(nullptr, invalidate);
    // One execution must give exactly one change at the root, which is what the view's own
    // listeners would be told.
    dynamic_cast<Core::ICommand&>(*invalidate).Execute();
    EXPECT_EQ(1, changes);
    view->GetRoot()->GetChangedEvent().RemoveListener(counter);
}

TEST(SkinUIScriptCanvasTest, View3DExposesItsSettings)
{
    SProbeSkin skin;
    GUI::OpenGL::CGUI3DObjectViewer* view = nullptr;
    // The exposed objects are listed by name because an object that nothing refers to is not made.
    // The attributes set a few of them away from their defaults, and the table below expects those
    // values.
    ASSERT_TRUE(skin.Load(R"(<SKIN><MODEL><REQUIRED_OBJECTS object_ids='v.x_ratio;v.y_ratio;v.z_ratio;v.transform.tx;v.transform.ty;v.transform.tz;v.transform.rx;v.transform.ry;v.transform.rz;v.vendor;v.renderer;v.version'/></MODEL>
        <VIEW_3D id="v" persistent_viewpoint="true" y_ratio="0.25" transform.tx="3" transform.tx.min="-4"
                 transform.rz="45"><PROBE/></VIEW_3D></SKIN>)",
                          [&](auto& handler, auto&) {
                              view = dynamic_cast<GUI::OpenGL::CGUI3DObjectViewer*>(
                                  handler.GetCurrentWidgetEntry().widget);
                              return true;
                          }))
        << skin.Messages(0);
    ASSERT_NE(nullptr, view);
    using View = GUI::OpenGL::CGUI3DObjectViewer;
    // Each row holds the range and default the parameter must report, then a value to write and
    // the getter that must return it. Attributes show up as defaults, such as y_ratio 0.25, tx 3
    // and rz 45, and transform.tx.min replaces the lower limit of tx, giving -4 where ty has -10.
    const struct
    {
        const char* name;
        double min, max, defaultValue, written;
        // The getters are named through the viewer but have the type of the base class that
        // declares them, so the pointer is to a member of COpenGLWidget; it can still be called on
        // the derived view.
        float (GUI::OpenGL::COpenGLWidget::*get)() const;
        bool persistent;
    } cases[] = {
        {"v.x_ratio", 0, 1, 1, 0.5, &View::GetXRatio, false},
        {"v.y_ratio", 0, 1, 0.25, 0.75, &View::GetYRatio, false},
        {"v.z_ratio", 0, 1, 1, 0.125, &View::GetZRatio, false},
        {"v.transform.tx", -4, 10, 3, -1.5, &View::GetTranslationX, true},
        {"v.transform.ty", -10, 10, 0, 2, &View::GetTranslationY, true},
        {"v.transform.tz", -20, 0, -2, -7, &View::GetTranslationZ, true},
        {"v.transform.rx", -180, 180, 0, 90, &View::GetRotationX, true},
        {"v.transform.ry", -180, 180, 0, -60, &View::GetRotationY, true},
        {"v.transform.rz", -180, 180, 45, 10, &View::GetRotationZ, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* param = skin.Find<DataModel::ICaptureParam>(c.name, DataModel::InterfaceIds::CaptureParam);
        ASSERT_NE(nullptr, param);
        EXPECT_DOUBLE_EQ(c.min, param->GetInfo().GetMin());
        EXPECT_DOUBLE_EQ(c.max, param->GetInfo().GetMax());
        EXPECT_NEAR(c.defaultValue, param->GetInfo().GetDefault(), 1e-4);
        // The written values lie within their ranges and differ from the defaults, so a write that
        // did not reach the view would be noticed by the getter.
        param->SetValue(c.written);
        EXPECT_NEAR(c.written, (view->*c.get)(), 1e-4);
        // persistent_viewpoint covers the six transform values and leaves out the three ratios,
        // which must be absent from the model's persistent objects.
        EXPECT_EQ(c.persistent, skin.ui.GetSkinModel().GetPersistentObjects().Find(c.name) != nullptr);
    }
    for (const char* name : {"v.vendor", "v.renderer", "v.version"})
    {
        auto* text = skin.Find<DataModel::IConstCaptureString>(name, DataModel::InterfaceIds::ConstCaptureString);
        ASSERT_NE(nullptr, text) << name;
        // These texts are checked for being readable and not for their content, so the test does
        // not depend on a particular graphics driver.
        EXPECT_NE(nullptr, text->GetValue());
    }
    // A mouse gesture or script moving the view shows in the exposed objects.
    view->SetTranslationY(4);
    EXPECT_DOUBLE_EQ(4, skin.Find<DataModel::ICaptureParam>("v.transform.ty", DataModel::InterfaceIds::CaptureParam)
                            ->GetValue());
}

// The view's settings objects follow the view while it lives; the skin's widgets and its
// model may go in either order (the model unwatches its persistent objects on every clear).
TEST(SkinUIScriptCanvasTest, View3DSettingsSurviveTeardownInEitherOrder)
{
    for (const bool modelFirst : {false, true})
    {
        SCOPED_TRACE(modelFirst ? "model first" : "widgets first");
        SProbeSkin skin;
        GUI::OpenGL::CGUI3DObjectViewer* view = nullptr;
        ASSERT_TRUE(skin.Load(R"(<SKIN><MODEL><REQUIRED_OBJECTS object_ids='v.transform.tx;v.x_ratio;v.vendor'/></MODEL>
            <VIEW_3D id="v" persistent_viewpoint="true" transform.tx="3"><PROBE/></VIEW_3D></SKIN>)",
                              [&](auto& handler, auto&) {
                                  view = dynamic_cast<GUI::OpenGL::CGUI3DObjectViewer*>(
                                      handler.GetCurrentWidgetEntry().widget);
                                  return true;
                              }))
            << skin.Messages(0);
        ASSERT_NE(nullptr, view);
        auto* tx = skin.Find<DataModel::ICaptureParam>("v.transform.tx", DataModel::InterfaceIds::CaptureParam);
        ASSERT_NE(nullptr, tx);
        // Makes sure that the persistent list really holds an object of the view; without it, the
        // teardown below would not exercise the unwatching.
        ASSERT_NE(nullptr, skin.ui.GetSkinModel().GetPersistentObjects().Find("v.transform.tx"));
        if (modelFirst)
        {
            // Clearing the model takes its objects with it, so tx is not used again in this
            // branch. The view is still alive and must accept a new position without reaching the
            // cleared objects.
            skin.ui.GetSkinModel().Clear();
            view->SetTranslationX(1); // nothing of the model listens any more
            skin.ui.Clear();
        }
        else
        {
            // Clearing the widgets ends the view, so the pointer to it is not used again in this
            // branch. The model still holds the settings objects, which is why tx can be read and
            // written afterwards.
            skin.ui.Clear();
            // Detached: the last values stay readable, writes reach no freed view.
            EXPECT_DOUBLE_EQ(3, tx->GetValue());
            tx->SetValue(2);
            EXPECT_STREQ("", skin.Find<DataModel::IConstCaptureString>("v.vendor",
                                                                       DataModel::InterfaceIds::ConstCaptureString)
                                 ->GetValue());
            // Cleared last, with the settings objects already detached, so the model lets go of
            // persistent objects whose view no longer exists.
            skin.ui.GetSkinModel().Clear();
        }
    }
}

TEST(SkinUIScriptCanvasTest, Grid3DAxesFollowTheirSettings)
{
    SProbeSkin skin;
    GUI::OpenGL::CGUI3DObjectViewer* view = nullptr;
    // The probe comes before the grids, directly in the view. The second grid has neither id nor
    // attributes and must load on its defaults alone.
    ASSERT_TRUE(skin.Load(R"(<SKIN><MODEL><REQUIRED_OBJECTS object_ids='g.y_positions_count;g.visible'/></MODEL>
        <VIEW_3D><PROBE/><GRID_3D id="g" y_positions_count="5"/><GRID_3D/></VIEW_3D></SKIN>)",
                          [&](auto& handler, auto&) {
                              view = dynamic_cast<GUI::OpenGL::CGUI3DObjectViewer*>(
                                  handler.GetCurrentWidgetEntry().widget);
                              return true;
                          }))
        << skin.Messages(0);
    ASSERT_NE(nullptr, view);
    // Looks for the phrase anywhere in the messages, so other messages do not fail the test.
    EXPECT_EQ(std::string::npos, skin.Messages(1).find("not available")) << skin.Messages(1);
    int changes = 0;
    struct SCount : Core::ICommand
    {
        int* count;
        void Execute() override { ++*count; }
    } counter;
    counter.count = &changes;
    view->GetRoot()->GetChangedEvent().AddListener(counter);
    for (const char* name : {"g.y_positions_count", "g.visible"})
    {
        auto* param = skin.Find<DataModel::ICaptureParam>(name, DataModel::InterfaceIds::CaptureParam);
        ASSERT_NE(nullptr, param) << name;
        const int before = changes;
        // Turns a nonzero value into 0 and 0 into 1, so the written value always differs from the
        // current one: the count goes from 5 to 0. Writing an equal value might rightly cause no
        // change event.
        param->SetValue(param->GetValue() == 0 ? 1 : 0);
        // At least one change is required, not exactly one, so a setting may notify more than once
        // while it is applied.
        EXPECT_LT(before, changes) << name;
    }
    view->GetRoot()->GetChangedEvent().RemoveListener(counter);
}

// Coloured surfaces and curve paths follow their model objects through the skin's curve and
// surface controls, in the order of their elements.
TEST(SkinUIScriptCanvasTest, SurfaceAndCurves3DFollowTheirModelObjects)
{
    SProbeSkin skin;
    // Filled by the three probes in document order: the first surface, the curves, then the
    // surface drawn as points.
    std::vector<void*> objects;
    ASSERT_TRUE(skin.Load(R"(<SKIN><MODEL><FORMULA_CURVE id="ramp" formula="x" x_max="1" y_max="1"/>
        <FORMULA_SURFACE id="plane" formula="x" x_max="1" y_max="1" z_max="1"/>
        <REQUIRED_OBJECTS object_ids='s.draw_style;c.positions_count;s.visible'/></MODEL>
        <ROW text_color="#102030"><VIEW_3D><COLOR_SURFACE_3D id="s" surface_id="plane" draw_style="wireframe" low_color="#ff0000"><PROBE/>
        </COLOR_SURFACE_3D><XY_CURVES_3D id="c" x_curve_id="ramp" y_curve_id="ramp" positions_count="9"><PROBE/>
        </XY_CURVES_3D><COLOR_SURFACE_3D draw_style="points"><PROBE/></COLOR_SURFACE_3D></VIEW_3D></ROW></SKIN>)",
                          [&](auto& handler, auto&) {
                              objects.push_back(handler.GetCurrent3DObject());
                              return true;
                          }))
        << skin.Messages(0);
    ASSERT_EQ(3u, objects.size());
    // A void pointer cannot be the source of a dynamic_cast, so it first goes back to the 3-D
    // object interface and from there to the concrete class, which gives null on a mismatch.
    auto* object = static_cast<GUI::OpenGL::I3DObject*>(objects[0]);
    auto* surface = dynamic_cast<DataModel::GUIWidgets::C3DColorSurface*>(object);
    auto* curves = dynamic_cast<DataModel::GUIWidgets::C3DXYZCurves*>(static_cast<GUI::OpenGL::I3DObject*>(objects[1]));
    auto* points = dynamic_cast<DataModel::GUIWidgets::C3DColorSurface*>(static_cast<GUI::OpenGL::I3DObject*>(objects[2]));
    ASSERT_TRUE(surface != nullptr && curves != nullptr && points != nullptr);
    // The words of the attribute map to numbers: "wireframe" is 1 and "points" is 0.
    EXPECT_EQ(1, surface->GetDrawStyle());
    EXPECT_EQ(0, points->GetDrawStyle());
    EXPECT_EQ(Core::CColor(255, 0, 0), surface->GetLowColor());
    EXPECT_EQ(Core::CColor(255, 255, 255), surface->GetHighColor());
    // The curves name no colour of their own; they take the text colour #102030 of the row around
    // the view.
    EXPECT_EQ(Core::CColor(0x10, 0x20, 0x30), curves->GetColor());
    EXPECT_EQ(9, curves->GetPositionsCount());

    auto* plane = dynamic_cast<DataModel::GUIWidgets::C3DSurfaceViewerAdapter*>(surface->GetSurface());
    auto* ramp = dynamic_cast<DataModel::GUIWidgets::C3DCurveViewerAdapter*>(curves->GetCurve(1));
    ASSERT_TRUE(plane != nullptr && ramp != nullptr);
    // Pointers are compared, so the adapters must refer to the model's own objects and not to
    // equal copies of them.
    EXPECT_EQ(skin.Find<DataModel::IConstCaptureSurface>("plane", DataModel::InterfaceIds::ConstCaptureSurface),
              plane->GetControl().GetSurface());
    EXPECT_EQ(skin.Find<DataModel::IConstCaptureCurve>("ramp", DataModel::InterfaceIds::ConstCaptureCurve),
              ramp->GetControl().GetCurve());
    // z = x over the surface's own axes: the corners read as the axis ends.
    EXPECT_NEAR(0, plane->Evaluate(plane->GetXViewer().GetStartPosition(false), 0.5, false), 1e-9);
    // The formula is x alone, so the 0.5 passed for the other axis has no influence, and the end
    // of the x axis, x_max 1, reads as 1.
    EXPECT_NEAR(1, plane->Evaluate(plane->GetXViewer().GetEndPosition(false), 0.5, false), 1e-9);
    EXPECT_NEAR(0.25, ramp->Evaluate(0.25), 1e-9);

    auto* style = skin.Find<DataModel::ICaptureParam>("s.draw_style", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(1, style->GetInfo().GetMin());
    EXPECT_EQ(2, style->GetInfo().GetMax());
    // The text arrives in an array the test has to free, hence the array form of unique_ptr.
    std::unique_ptr<char[]> word(style->GetValueAsText());
    EXPECT_STREQ("wireframe", word.get());
    style->SetValue(2);
    EXPECT_EQ(2, surface->GetDrawStyle());
    auto* count = skin.Find<DataModel::ICaptureParam>("c.positions_count", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(nullptr, count);
    // 1e12 does not fit a 32-bit integer; the count must end at the exposed maximum and not at a
    // wrapped number.
    count->SetValue(1e12);
    EXPECT_EQ(DataModel::kMaxExposedPositionsCount, curves->GetPositionsCount());
    EXPECT_NE(nullptr, skin.Find<DataModel::ICaptureParam>("s.visible", DataModel::InterfaceIds::CaptureParam));
}

TEST(SkinUIScriptCanvasTest, RefusedElementsKeepTheEnclosingLevels)
{
    struct SCase
    {
        // Whether the model gets the fake engine factory or none at all.
        bool engine;
        const char* element;
        // The expected return value of loading. It is separate from the error text, because a
        // missing engine is reported while the load still succeeds.
        bool result;
        // All messages in their order, joined by " | ", and compared as a whole, so an extra or
        // repeated message fails the case.
        const char* error;
        // The first script handed to an engine, as "text@id", or nothing if none was. Later
        // scripts are not compared: the view with a good and a bad object expects just "gl@".
        const char* compiled;
    };
    // Children of a refused element are still handled and report for themselves. In the nested
    // view the inner viewer is refused, yet its script object complains about the empty script and
    // not about a missing viewer, because the outer one is still the current container; with the
    // object after it, that makes three messages.
    const SCase cases[] = {
        {false, "<CANVAS id=\"c\" render_script=\"draw\"/>", true,
         "No script engine available, cannot use script canvas.", ""},
        {true, "<CANVAS id=\"c\"/>", false, "render_script attribute is empty", ""},
        {true, "<CANVAS id=\"c\" render_script=\"bad\" requires=\"p\"/>", false,
         "render_script could not be compiled, the canvas is left out", "bad@c"},
        {true, "<CANVAS id=\"c\" render_script=\"x\" transparent=\"false\"/>", true, "", "x@c"},
        {true, "<GL_OBJECT_3D render_script=\"gl\"/>", false, "Cannot create 3D Object outside of a 3D Viewer", ""},
        {true, "<GRID_3D id=\"g\"><GRID_3D/></GRID_3D>", false,
         "Cannot create 3D Object outside of a 3D Viewer | Cannot create 3D Object outside of a 3D Viewer", ""},
        {true, "<VIEW_3D><GL_OBJECT_3D render_script=\"gl\"/><GL_OBJECT_3D render_script=\"bad\"/></VIEW_3D>", false,
         "render_script could not be compiled, the 3D object is left out", "gl@"},
        {true, "<VIEW_3D><VIEW_3D><GL_OBJECT_3D/></VIEW_3D><GL_OBJECT_3D/></VIEW_3D>", false,
         "Cannot instantiate a 3D viewer within another | render_script attribute is empty | render_script "
         "attribute is empty",
         ""},
        {false, "<VIEW_3D><GL_OBJECT_3D render_script=\"gl\"/></VIEW_3D>", true,
         "no script engine available, cannot use script.", ""},
        {true, "<XY_CURVES_3D><COLOR_SURFACE_3D/></XY_CURVES_3D>", false,
         "Cannot create 3D Object outside of a 3D Viewer | Cannot create 3D Object outside of a 3D Viewer", ""},
        {true, "<VIEW_3D><COLOR_SURFACE_3D surface_id=\"none\"/><XY_CURVES_3D x_curve_id=\"none\"/></VIEW_3D>", false,
         "none: Unknown identifier (object does not exist). | none: Unknown identifier (object does not exist).", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.element);
        SFakeFactory engines;
        SProbeSkin skin;
        // Skin models get the product's script engine by default: the cases without one
        // take it away.
        skin.ui.GetSkinModel().SetScriptEngineFactory(c.engine ? &engines : nullptr);
        std::vector<SLevels> seen;
        // The four probes stand before the element, right after it, after the end of the text, and
        // after the end of the row and a further text. Together they show the levels around the
        // refused element and the unwinding after it.
        const std::string text = std::string("<SKIN><ROW><TEXT value=\"a\"><PROBE/>") + c.element +
                                 "<PROBE/></TEXT><PROBE/></ROW><TEXT id=\"after\" value=\"b\"/><PROBE/></SKIN>";
        const bool loaded = skin.Load(text.c_str(), [&](auto& handler, auto&) {
            seen.push_back(LevelsOf(handler));
            return true;
        });
        EXPECT_EQ(c.result, loaded);
        EXPECT_EQ(c.error, skin.Messages(0));
        // All four probes must have run, which shows that loading went on past the refused element
        // to the end of the skin. The indexing below relies on it.
        ASSERT_EQ(4u, seen.size());
        // The element must leave the depths and the current pointers exactly as they were.
        EXPECT_EQ(seen[0], seen[1]);
        // The end tag of the text must remove one widget and, below, the end tag of the row one
        // cell. A level left over from the refused element, or one taken off too many, would shift
        // these differences.
        EXPECT_EQ(seen[0].widgets, seen[2].widgets + 1);
        EXPECT_EQ(seen[2].cells, seen[3].cells + 1);
        // Calling front on an empty list is undefined, so a case that compiled nothing is compared
        // as an empty string.
        EXPECT_EQ(c.compiled, engines.compiled.empty() ? std::string() : engines.compiled.front());
    }
}

// The same drawing with the script engine every skin model gets: the canvas imports the
// drawing interface into it before its script is compiled.
TEST(SkinUIScriptCanvasTest, CanvasScriptDrawsWithTheSkinsOwnScriptEngine)
{
    // No factory is set here, unlike in the other canvas test, so the engine comes from the skin
    // model's default.
    SProbeSkin skin;
    GUI::ILightWidget* canvas = nullptr;
    const char* text = R"(<SKIN><CANVAS id="c" width="8" height="6" render_script="
        Ve::Graphics::Context@ g = Ve::Graphics::GetCurrentContext();
        g.source.SetRGB(1, 0, 0);
        g.path.Rectangle(0, 0, 4, 6);
        g.FillPath();"><PROBE/></CANVAS></SKIN>)";
    ASSERT_TRUE(skin.Load(text, [&](auto& handler, auto&) {
        canvas = handler.GetCurrentWidgetEntry().lightWidget;
        return true;
    })) << skin.Messages(0);
    ASSERT_NE(nullptr, canvas);
    Graphics::CDIBBitmap bitmap{Core::C2DSize(8, 6), 32};
    bitmap.Clear();
    std::unique_ptr<Graphics::IDrawSurface> surface{bitmap.CreateDrawSurface()};
    canvas->GetGraphics()->Draw(*surface);
    // The same two sample points as with the test's own engine: column 1 is inside the 4 filled
    // columns, column 6 is outside.
    EXPECT_EQ(Core::CColor(255, 0, 0), Graphics::GetBitmapPixel(bitmap, Core::C2DPoint(1, 3)));
    EXPECT_EQ(Core::CColor(0, 0, 0), Graphics::GetBitmapPixel(bitmap, Core::C2DPoint(6, 3)));
    EXPECT_EQ("", skin.Messages(0));
}

} // namespace Velmo::Tests
