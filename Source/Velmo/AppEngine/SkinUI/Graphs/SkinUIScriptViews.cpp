/*
 * Builds script-drawn canvases, 3-D views and the objects inside them from skin elements, and
 * exposes some of their settings to the skin model. Each start function reads the element's
 * attributes, creates its object, adds it to the layout or to the current 3-D container, then
 * exposes what the skin asks for. A compiled render script sits in a slot shared by the drawing
 * object, its redraw action and the skin model, so any of them can go first. The settings of a 3-D
 * view pass through an object that can detach from the view. Early exits push placeholder levels
 * to keep end tags balanced.
 */
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScriptViews.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUISystemControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIInteraction.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/DataModel/Controls/BaseParamViewer.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Elements/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIPaintCounts.h"
#include "Velmo/GUIWidgets/3DColorSurface.h"
#include "Velmo/GUIWidgets/3DGrid.h"
#include "Velmo/GUIWidgets/3DViewerAdapters.h"
#include "Velmo/GUIWidgets/3DXYZCurves.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"
#include "Velmo/GUI/OpenGL/GUI3DObjectViewer.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/Graphics/2DGraphics.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/ReadOnlyString.h"

namespace Velmo::AppEngine::SkinUI
{

// Declared ahead because the slot below holds a pointer to it, while the class itself needs the
// complete slot for its inline members.
class CScriptCanvasGraphics;

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// The script a CANVAS or GL_OBJECT_3D draws with.
constexpr ModelAttributes::SAttributeRule kRenderScript{"render_script", ModelAttributes::ERead::kText};

// The render script's command, shared by the canvas and the skin model: the model lets go
// of it when it disconnects, so a canvas that outlives its model draws nothing.
struct SCanvasScriptSlot
{
    // Null in a partial build and after the skin model has disconnected. Both drawing classes test
    // it before each run, so a null command means an empty picture and not an error.
    std::unique_ptr<Core::ICommand> command;
    // Not owned: the canvas enters itself in its constructor and clears this in its destructor, so
    // a redraw action that is kept longer finds null here.
    CScriptCanvasGraphics* canvas = nullptr; // while the canvas lives
    GUI::OpenGL::C3DObjectBase* object = nullptr; // while the 3-D object lives
    // Set together with object by the 3-D script object. A plain function pointer lets the redraw
    // action reach a member of a class that is defined further down.
    void (*invalidateObject)(GUI::OpenGL::C3DObjectBase&) = nullptr;
};


// ".Invalidate": the canvas redraws all of itself (nothing once it is gone).
class CInvalidateCanvas : public Core::ICommand
{
public:
    explicit CInvalidateCanvas(std::shared_ptr<SCanvasScriptSlot> slot) : slot(std::move(slot)) {}
    void Execute() override;

private:
    // Shared ownership keeps the slot readable when the action outlives the canvas or 3-D object
    // it redraws.
    std::shared_ptr<SCanvasScriptSlot> slot;
};

// Handed to the skin model by ShareScript. Disconnecting frees the script command but leaves the
// slot itself, which the canvas and the redraw action may still hold.
class CCanvasScriptHolder : public Core::IDisconnect
{
public:
    explicit CCanvasScriptHolder(std::shared_ptr<SCanvasScriptSlot> slot) : slot(std::move(slot)) {}
    // Covers a holder that is destroyed without having been disconnected. After an earlier
    // Disconnect the command is already empty and the second reset does nothing.
    ~CCanvasScriptHolder() override { Disconnect(); }
    void Disconnect() override { slot->command.reset(); }

private:
    std::shared_ptr<SCanvasScriptSlot> slot;
};

} // namespace

// A widget's graphics drawn by a script: each draw runs the script's command with the
// target surface current for the script's drawing context.
class CScriptCanvasGraphics : public Graphics::I2DGraphics
{
public:
    CScriptCanvasGraphics(std::shared_ptr<SCanvasScriptSlot> script, bool mouseSensitive)
        : script(std::move(script)), mouseSensitive(mouseSensitive)
    {
        // The member has to be named through this: the constructor parameter called script was
        // moved from in the initializer list and is null by now.
        this->script->canvas = this;
    }
    ~CScriptCanvasGraphics() override { script->canvas = nullptr; }
    // The slot has room for one canvas pointer, so with two copies the first one destroyed would
    // clear it for the other.
    CScriptCanvasGraphics(const CScriptCanvasGraphics&) = delete;
    CScriptCanvasGraphics& operator=(const CScriptCanvasGraphics&) = delete;

    // The area runs from the origin to the current size, so a 200 by 50 canvas reports 0, 0, 200,
    // 50. Nothing is drawn here; the call only notifies the listeners of the redraw event.
    void RedrawAll() { redraw.Notify(Core::C2DRectangle(0, 0, size.width, size.height)); }
    // Null until a font has been set, which StartCanvas does only when the element's style has
    // one.
    const Graphics::IFont* GetFont() const { return font.get(); }
    // The previous font goes and the canvas redraws.
    void SetFont(const Graphics::IFont& newFont)
    {
        // The clone is made before reset frees the old font, so passing the canvas's own current
        // font works too. The canvas keeps its copy and does not need the caller's font to stay
        // alive.
        font.reset(newFont.Clone());
        RedrawAll();
    }
    Core::CColor GetTextColor() const { return textColor; }
    void SetTextColor(const Core::CColor& color)
    {
        // Writing back the same colour costs no redraw.
        if (color == textColor)
            return;
        textColor = color;
        RedrawAll();
    }
    // Neither this setter nor SetTransparent asks for a redraw. StartCanvas calls them through the
    // attribute table before the graphics are put into a widget.
    void SetScriptHandlesOpacity(bool value) { handlesOpacity = value; }
    void SetTransparent(bool value) { transparent = value; }

    void Draw(Graphics::IDrawSurface& surface) override
    {
        // The surface is left as it is when there is no command to run.
        if (script == nullptr || script->command == nullptr)
            return;
        // The command takes no surface argument, so the script finds its target through the
        // current-surface setting. Putting the previous one back lets a draw that runs inside
        // another return to the outer surface.
        Graphics::IDrawSurface* previous = Graphics::SetCurrentDrawSurface(&surface);
        script->command->Execute();
        Graphics::SetCurrentDrawSurface(previous);
    }
    bool HitTest(const Core::C2DPoint& point) const override
    {
        // The right and bottom edges lie outside: at 100 by 40, x 99 with y 39 is a hit and x 100
        // is not. A canvas of size zero is never hit, whatever the mouse setting.
        return mouseSensitive && point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height;
    }
    // The opacity value is not stored. The result only tells the caller whether the script claims
    // to deal with opacity itself.
    bool SetOpacity(double) override { return handlesOpacity; }
    Core::C2DSize GetSize() const override { return size; }
    void SetSize(const Core::C2DSize& newSize) override
    {
        // An unchanged size raises no event, so a listener that sets the same size again does not
        // start an endless loop.
        if (newSize.width == size.width && newSize.height == size.height)
            return;
        // Stored before the event goes out, so listeners that call GetSize read the new value.
        size = newSize;
        sizeChanged.Notify();
    }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() override { return redraw; }
    bool IsTransparent() const override { return transparent; }
    void ExcludeFromClip(Graphics::IDrawSurface&, const Core::C2DPoint&, const Core::C2DRectangle&) override {}
    void SetScaleFactor(double) override {}

private:
    std::shared_ptr<SCanvasScriptSlot> script;
    std::unique_ptr<Graphics::IFont> font;
    Core::CColor textColor;
    bool mouseSensitive;
    // These two starting flags agree with what kCanvasAttributes gives when the attributes are
    // absent: opacity handling off, transparency on.
    bool handlesOpacity = false;
    bool transparent = true;
    Core::C2DSize size;
    Core::CEventProvider sizeChanged;
    Core::TArgEventProvider<const Core::C2DRectangle&> redraw;
};

namespace
{

using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeValue;
using UIAttributeTables::TAttribute;

// A canvas script draws over what lies beneath unless "transparent" is false, and leaves the
// element's opacity to the surface unless it says it handles it.
constexpr TAttribute<CScriptCanvasGraphics> kCanvasAttributes[] = {
    {{"script_handles_opacity", ERead::kOnWhenTrue},
     [](CScriptCanvasGraphics& graphics, const SAttributeValue& value) { graphics.SetScriptHandlesOpacity(value.flag); }},
    {{"transparent", ERead::kOnUnlessFalse},
     [](CScriptCanvasGraphics& graphics, const SAttributeValue& value) { graphics.SetTransparent(value.flag); }},
};

// A 3-D view's axis ratios (1) and its viewpoint, which is also the home one (2 units back);
// each the whole text as a number, else its default.
using View3D = GUI::OpenGL::CGUI3DObjectViewer;
// The transform entries write only the home viewpoint and not the current one; StartView3D calls
// ResetView after applying the table to bring the view there. Numbers are read as doubles and
// narrowed to float.
constexpr TAttribute<View3D> kView3DAttributes[] = {
    {{"x_ratio", ERead::kDoubleStrict, 1}, [](View3D& view, const SAttributeValue& v) { view.SetXRatio(float(v.real)); }},
    {{"y_ratio", ERead::kDoubleStrict, 1}, [](View3D& view, const SAttributeValue& v) { view.SetYRatio(float(v.real)); }},
    {{"z_ratio", ERead::kDoubleStrict, 1}, [](View3D& view, const SAttributeValue& v) { view.SetZRatio(float(v.real)); }},
    {{"transform.tx", ERead::kDoubleStrict, 0},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeTranslationX(float(v.real)); }},
    {{"transform.ty", ERead::kDoubleStrict, 0},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeTranslationY(float(v.real)); }},
    {{"transform.tz", ERead::kDoubleStrict, -2},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeTranslationZ(float(v.real)); }},
    {{"transform.rx", ERead::kDoubleStrict, 0},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeRotationX(float(v.real)); }},
    {{"transform.ry", ERead::kDoubleStrict, 0},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeRotationY(float(v.real)); }},
    {{"transform.rz", ERead::kDoubleStrict, 0},
     [](View3D& view, const SAttributeValue& v) { view.SetHomeRotationZ(float(v.real)); }},
};

// The colour of 3-D curves: the text colour unless given.
constexpr UIAttributeTables::SAttributeRule kCurvesColor{"color", ERead::kColor};

// Treats a missing and an empty attribute alike, so the start functions can reject both before
// they compile anything.
bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

// id.Invalidate, the action that redraws a script's canvas; true when not wanted.
bool ExposeInvalidate(const UIAttributeTables::SElementExposure& exposure, const std::shared_ptr<SCanvasScriptSlot>& slot)
{
    const std::string invalidate = exposure.Name(".Invalidate");
    ISkinModel* model = exposure.SkinModel();
    if (model == nullptr || !exposure.Wants(invalidate))
        return true;
    // The action receives the slot and not a pointer to the drawing object, so running it after
    // that object is gone does nothing.
    return model->AddConnectedAction(invalidate.c_str(), new DataModel::Objects::CAction(new CInvalidateCanvas(slot), 1),
                                     exposure.filter, 1);
}

// One widget level and one cell level that repeat the current ones: what a widget element's
// end tag pops when its start made nothing.
void PushWidgetPlaceholder(CSkinUIElementsHandler& handler)
{
    // Child elements of a failed start then see the enclosing widget, cell, font and text colour,
    // as if the failed element were not there.
    handler.PushWidgetEntry(handler.GetCurrentWidgetEntry());
    handler.PushCell(handler.GetCurrentCell(), handler.GetCurrentFont(), handler.GetCurrentFontEscapement(),
                     handler.GetCurrentTextColor());
}

// One 3-D container level that keeps the current container.
void Push3DPlaceholder(CSkinUIElementsHandler& handler)
{
    // Outside a view this pushes null, so children of a failed 3-D object find no container either
    // and report their own error. Inside a view the children are added to the enclosing container.
    handler.Push3DParent(handler.GetCurrent3DObject());
}

// A 3-D object drawn by a script through the OpenGL interface, in the object's own space.
class C3DGLScriptObject : public GUI::OpenGL::C3DObjectBase
{
public:
    explicit C3DGLScriptObject(std::shared_ptr<SCanvasScriptSlot> script) : script(std::move(script))
    {
        this->script->object = this;
        // The cast back to this class is valid because object and the function are set together,
        // here and nowhere else.
        this->script->invalidateObject = [](GUI::OpenGL::C3DObjectBase& object) {
            static_cast<C3DGLScriptObject&>(object).NotifyIfVisible();
        };
    }
    // invalidateObject may stay set, since the redraw action tests object as well before it calls
    // the function.
    ~C3DGLScriptObject() override { script->object = nullptr; }
    C3DGLScriptObject(const C3DGLScriptObject&) = delete;
    C3DGLScriptObject& operator=(const C3DGLScriptObject&) = delete;
    // Unlike the canvas, this makes no draw surface current. The script issues OpenGL calls, so it
    // depends on being run while the view's context is current.
    void DrawContent() override
    {
        if (script->command != nullptr)
            script->command->Execute();
    }

private:
    std::shared_ptr<SCanvasScriptSlot> script;
};

// The slot of a compiled render script, released by the skin model when it disconnects.
std::shared_ptr<SCanvasScriptSlot> ShareScript(CSkinModelFactory& factory, std::unique_ptr<Core::ICommand> command)
{
    auto slot = std::make_shared<SCanvasScriptSlot>();
    slot->command = std::move(command);
    // The model gets a holder only when there is a command to free. In a partial build the slot is
    // still returned, empty, and the drawing object is built as usual.
    if (ISkinModel* model = factory.GetSkinModel(); model != nullptr && slot->command != nullptr)
        model->AddDisconnect(new CCanvasScriptHolder(slot), 1);
    return slot;
}

void CInvalidateCanvas::Execute()
{
    // A slot serves either a canvas or a 3-D object, so at most one of the two branches acts. When
    // the drawing object has been destroyed, neither does.
    if (CScriptCanvasGraphics* canvas = slot->canvas)
        canvas->RedrawAll();
    if (slot->object != nullptr && slot->invalidateObject != nullptr)
        slot->invalidateObject(*slot->object);
}

// The render script as a command of the element (null when it does not compile or the build
// is partial); "requires" joins the ids scripts need.
std::unique_ptr<Core::ICommand> CompileRenderScript(CSkinUIElementsHandler& handler, IAppScriptEngine& engine,
                                                    const Attributes& attributes, const char* scriptNamespace)
{
    // Drawing scripts reach the surface (or OpenGL) through the namespace's interface.
    engine.ImportNamespace(scriptNamespace);
    CSkinModelFactory& factory = handler.GetModelFactory();
    const char* required = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kRequires);
    // The ids are recorded before the partial-build exit, so such a build still collects what the
    // script needs. The list goes in twice, once without a filter and once with the script filter.
    factory.AddIdList(required);
    factory.AddIdList(required, factory.GetScriptFilter());
    // Null is no failure here. Callers tell it from a compile error by asking IsPartialBuild
    // themselves.
    if (handler.IsPartialBuild())
        return nullptr;
    const CSkinParser* parser = handler.GetParser();
    const char* file = parser != nullptr ? parser->GetCurrentFile() : nullptr;
    const int line = parser != nullptr ? parser->GetCurrentLine() - 1 : -1;
    return std::unique_ptr<Core::ICommand>(
        engine.AddScriptCommand(ModelAttributes::ReadText(attributes, kRenderScript),
                                ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId), file, line));
}

} // namespace

// Compiles the script, wraps the canvas graphics in a light widget, adds it to the layout and then
// exposes the redraw action, font and text colour. A missing script engine is logged but returns
// true, while an empty or failing script returns false. Each of these exits pushes a widget
// placeholder first.
bool StartCanvas(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    // Comes first because the style it returns supplies the font, text colour and layout scale
    // used below.
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    CSkinModelFactory& factory = handler.GetModelFactory();
    IAppScriptEngine* engine = factory.GetOrCreateScriptEngine();
    if (engine == nullptr)
    {
        factory.LogError("No script engine available, cannot use script canvas.");
        PushWidgetPlaceholder(handler);
        return true;
    }
    if (IsEmpty(ModelAttributes::ReadText(attributes, kRenderScript)))
    {
        factory.LogError("render_script attribute is empty");
        PushWidgetPlaceholder(handler);
        return false;
    }
    std::unique_ptr<Core::ICommand> command = CompileRenderScript(handler, *engine, attributes, "Ve::Graphics");
    // In a partial build the command is null by design, and the canvas is still created so that
    // its layout and exposures are worked out.
    if (command == nullptr && !handler.IsPartialBuild())
    {
        factory.LogError("render_script could not be compiled, the canvas is left out");
        PushWidgetPlaceholder(handler);
        return false;
    }
    std::shared_ptr<SCanvasScriptSlot> slot = ShareScript(factory, std::move(command));
    auto* graphics = new CScriptCanvasGraphics(
        slot, UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kMouseSensitiveWhenTrue));
    UIAttributeTables::ApplyAttributes(kCanvasAttributes, attributes, *graphics);
    graphics->SetScaleFactor(handler.GetPixelScaleFactor());
    if (style.font.font != nullptr)
        graphics->SetFont(*style.font.font);
    // The colour is packed with its first component in the lowest byte: 0x00332211 is passed on as
    // 0x11, 0x22, 0x33. The top byte is dropped.
    graphics->SetTextColor(Core::CColor(style.textColor & 0xFF, (style.textColor >> 8) & 0xFF,
                                        (style.textColor >> 16) & 0xFF));
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, 1);
    ApplyGraphicsSize(*graphics, attributes, style.layoutScale);
    bool result = AddLightWidget(handler, widget, attributes, SCellOptions{}, 1);
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    // The canvas is complete at this point; what follows only makes parts of it reachable from the
    // skin model.
    if (!exposure)
        return result;
    const char* id = exposure.id;
    // The call stands to the left of the && so that it runs even when an earlier step has failed.
    // The same order is kept in the steps below and in the other start functions.
    result = ExposeInvalidate(exposure, slot) && result;
    // The setter goes through SetFont, so a font changed from outside is cloned and the canvas
    // redraws at once. The text colour below works the same way through SetTextColor.
    result = ExposeFont(
                 handler, style.layoutScale, id, attributes, [graphics]() { return graphics->GetFont(); },
                 [graphics](const Graphics::IFont& font) { graphics->SetFont(font); }) &&
             result;
    result = ExposeColor(
                 handler, (std::string(id) + ".text_color").c_str(), attributes,
                 [graphics]() { return graphics->GetTextColor(); },
                 [graphics](const Core::CColor& color) { graphics->SetTextColor(color); }, nullptr) &&
             result;
    return result;
}

// The settings of a 3-D view as its exposed objects see them: the axis ratios, the viewpoint
// (its change events forwarded) and the OpenGL texts. The skin model and the skin's
// disconnect share it; once detached (the skin disconnects before its widgets go) it keeps
// the last values and no longer touches the view, so the model may unwatch and free its
// objects after the view is gone.
class CView3DSettings
{
public:
    using View = GUI::OpenGL::CGUI3DObjectViewer;
    // These positions are the indexes taken by Get and Set. The three ratios have no change event;
    // the six viewpoint settings from index 3 on each have one.
    static constexpr int kCount = 9; // x, y, z ratio; tx, ty, tz; rx, ry, rz
    static constexpr int kTexts = 3; // vendor, renderer, version

    explicit CView3DSettings(View& view) : view(&view)
    {
        // The view notifies the forwards, and outside listeners attach to the forwards instead of
        // the view. Their subscriptions therefore stay valid after the view is destroyed, for as
        // long as this object lives.
        for (int i = 0; i < 6; ++i)
            ViewEvent(i).AddListener(forwards[i]);
    }
    // The forwards are members registered with the view by reference, so the object has to stay at
    // one address until it detaches.
    CView3DSettings(const CView3DSettings&) = delete;
    CView3DSettings& operator=(const CView3DSettings&) = delete;
    // Does nothing if the skin has already detached the settings. Otherwise the view must still be
    // alive, since Detach reads from it.
    ~CView3DSettings() { Detach(); }

    void Detach()
    {
        if (view == nullptr)
            return;
        // Values and texts are copied while the view can still be read. Get, Set and Text switch
        // to the copies once view is null.
        for (int i = 0; i < kCount; ++i)
            values[i] = (view->*kGetters[i])();
        for (int i = 0; i < kTexts; ++i)
            texts[i] = Text(i);
        // Has to happen before the pointer is cleared, because ViewEvent reaches the events
        // through it.
        for (int i = 0; i < 6; ++i)
            ViewEvent(i).RemoveListener(forwards[i]);
        view = nullptr;
    }

    // The index is a template argument so that each setting has its own member function, whose
    // address ExposeView3D can pass on as a getter or setter.
    template <int I>
    float Get() const
    {
        return view != nullptr ? (view->*kGetters[I])() : values[I];
    }
    // After detaching, a write changes only the stored copy and raises no event.
    template <int I>
    void Set(float value)
    {
        if (view != nullptr)
            (view->*kSetters[I])(value);
        else
            values[I] = value;
    }
    // The change event of viewpoint setting 3 + i.
    Core::IEventProvider& GetTransformChangedEvent(int i) { return forwards[i].event; }
    // Index 0 is the vendor, 1 the renderer and 2 the version. A null from the view becomes an
    // empty text, which Detach also relies on, as a std::string cannot be assigned from a null
    // pointer.
    const char* Text(int i) const
    {
        if (view == nullptr)
            return texts[i].c_str();
        const char* text = i == 0 ? view->GetVendor() : i == 1 ? view->GetRenderer() : view->GetVersion();
        return text != nullptr ? text : "";
    }

private:
    using Getter = float (GUI::OpenGL::COpenGLWidget::*)() const;
    using Setter = void (GUI::OpenGL::COpenGLWidget::*)(float);
    // The order is shared with kSetters: entry 5 is translation z in both. Moving an entry means
    // changing the other table, ViewEvent and the index arguments in ExposeView3D as well.
    static constexpr Getter kGetters[kCount] = {
        &View::GetXRatio,       &View::GetYRatio,       &View::GetZRatio,    &View::GetTranslationX,
        &View::GetTranslationY, &View::GetTranslationZ, &View::GetRotationX, &View::GetRotationY,
        &View::GetRotationZ};
    static constexpr Setter kSetters[kCount] = {
        &View::SetXRatio,       &View::SetYRatio,       &View::SetZRatio,    &View::SetTranslationX,
        &View::SetTranslationY, &View::SetTranslationZ, &View::SetRotationX, &View::SetRotationY,
        &View::SetRotationZ};

    // Registered with the view as a listener; when the view executes it, it passes the change on
    // through its own event.
    struct SForward : Core::ICommand
    {
        Core::CEventProvider event;
        void Execute() override { event.Notify(); }
    };

    // Case i belongs to setting 3 + i. It needs a view that is not null, so it is called only by
    // the constructor and by Detach before the pointer is cleared.
    Core::IEventProvider& ViewEvent(int i)
    {
        switch (i)
        {
        case 0: return view->GetTranslationXChangedEvent();
        case 1: return view->GetTranslationYChangedEvent();
        case 2: return view->GetTranslationZChangedEvent();
        case 3: return view->GetRotationXChangedEvent();
        case 4: return view->GetRotationYChangedEvent();
        default: return view->GetRotationZChangedEvent();
        }
    }

    // Not owned, and null once detached, which is what every accessor tests.
    View* view;
    float values[kCount] = {};
    std::string texts[kTexts];
    SForward forwards[6];
};

// A read-only text of a 3-D view's OpenGL context (empty until the view first opens).
class CView3DText : public DataModel::Objects::CReadOnlyString
{
public:
    // Keeps only a reference, so the settings object has to outlive this text.
    CView3DText(CView3DSettings& settings, int index, const char* name)
        : CReadOnlyString(name), settings(settings), index(index)
    {
    }
    // Asked for anew on each read and not copied at creation, when the view has not opened yet and
    // the text would still be empty.
    const char* GetValue() const override { return settings.Text(index); }
    Core::IEventProvider& GetValueChangedEvent() override { return changed; }

private:
    CView3DSettings& settings;
    int index;
    Core::CEventProvider changed;
};

// The view's settings under its id: the axis ratios, the viewpoint (persistent when the skin
// asks for it) and the OpenGL identification texts, each when the skin refers to it.
bool ExposeView3D(CSkinUIElementsHandler& handler, GUI::OpenGL::CGUI3DObjectViewer& view, const Attributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    ISkinModel* model = factory.GetSkinModel();
    if (model == nullptr)
        return true;
    using S = CView3DSettings;
    // The parameters and texts below all work through this one object and never on the view
    // directly, which is what lets them outlive it.
    S& settings = *KeepDetachable(*model, handler.GetSkinUI(), new S(view));
    const std::string id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    bool result = true;
    struct SSetting
    {
        const char* suffix;
        float (S::*get)() const;
        void (S::*set)(float);
        Core::IEventProvider* changed;
        double min;
        double max;
        bool rangeAttributes;
    };
    // The ratios pass null for the change event because the view settings offer none for them. The
    // range of 0 to 1 includes their default of 1.
    const SSetting ratios[] = {
        {"x_ratio", &S::Get<0>, &S::Set<0>, nullptr, 0, 1, false},
        {"y_ratio", &S::Get<1>, &S::Set<1>, nullptr, 0, 1, false},
        {"z_ratio", &S::Get<2>, &S::Set<2>, nullptr, 0, 1, false},
    };
    // Two numberings meet here: Get and Set take the setting index, while the event takes that
    // index minus 3. For transform.tz these are 5 and 2, for transform.rx 6 and 3.
    const SSetting transforms[] = {
        {"transform.rx", &S::Get<6>, &S::Set<6>, &settings.GetTransformChangedEvent(3), -180, 180, false},
        {"transform.ry", &S::Get<7>, &S::Set<7>, &settings.GetTransformChangedEvent(4), -180, 180, false},
        {"transform.rz", &S::Get<8>, &S::Set<8>, &settings.GetTransformChangedEvent(5), -180, 180, false},
        {"transform.tx", &S::Get<3>, &S::Set<3>, &settings.GetTransformChangedEvent(0), -10, 10, true},
        {"transform.ty", &S::Get<4>, &S::Set<4>, &settings.GetTransformChangedEvent(1), -10, 10, true},
        {"transform.tz", &S::Get<5>, &S::Set<5>, &settings.GetTransformChangedEvent(2), -20, 0, true},
    };
    const bool persistent = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kPersistentViewpoint);
    auto expose = [&](const SSetting& setting, bool keep) {
        // The default is the value the view has at this moment, so the element's attributes and
        // ResetView must have been applied already. Without a transform.tz attribute that default
        // is -2.
        DerivedParams::SFixed fixed{.suffix = setting.suffix,
                                    .type = DerivedParams::EParamType::kReal,
                                    .min = setting.min,
                                    .max = setting.max,
                                    .defaultValue = double((settings.*setting.get)()),
                                    .rangeAttributes = setting.rangeAttributes};
        const std::string name = DerivedParams::NameFor(factory, attributes, nullptr, setting.suffix);
        result = DerivedParams::AddParam(factory, attributes, nullptr, fixed, settings, setting.get, setting.set,
                                         setting.changed) &&
                 result;
        // An empty name means the parameter is not exposed, so there is nothing to keep.
        if (keep && !name.empty())
            factory.AddPersistentName(name.c_str());
    };
    // The ratios are never made persistent; only the viewpoint can be, and only when the flag is
    // set.
    for (const SSetting& ratio : ratios)
        expose(ratio, false);
    for (const SSetting& transform : transforms)
        expose(transform, persistent);
    CSkinModelExposure* filter = factory.GetObjectFilter();
    const char* suffixes[CView3DSettings::kTexts] = {".vendor", ".renderer", ".version"};
    for (int i = 0; i < CView3DSettings::kTexts; ++i)
    {
        const std::string name = id + suffixes[i];
        // Without a filter all three texts are exposed. For the id view the names are view.vendor,
        // view.renderer and view.version.
        if (filter != nullptr && !filter->Accepts(name.c_str()))
            continue;
        result = model->AddConstString(name.c_str(), new CView3DText(settings, i, name.c_str()), filter, 1) && result;
    }
    return result;
}

// Opens two levels, a 3-D container for the objects inside the view and a widget for the view
// itself. That is why the early exit pushes both kinds of placeholder.
bool StartView3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    CSkinModelFactory& factory = handler.GetModelFactory();
    // A current 3-D object means that an enclosing view is still open. Children of the rejected
    // view then go to the outer view's container.
    if (handler.GetCurrent3DObject() != nullptr)
    {
        factory.LogError("Cannot instantiate a 3D viewer within another");
        Push3DPlaceholder(handler);
        PushWidgetPlaceholder(handler);
        return false;
    }
    auto* root = new GUI::OpenGL::C3DCompositeObject();
    auto* view = new GUI::OpenGL::CGUI3DObjectViewer(root);
    // Pushed as an I3DObject pointer because the start functions for 3-D objects cast the current
    // parent back to exactly that type.
    handler.Push3DParent(static_cast<GUI::OpenGL::I3DObject*>(root));
    UIAttributeTables::ApplyAttributes(kView3DAttributes, attributes, *view);
    // Has to follow the attributes, which set only the home viewpoint, and precede ExposeView3D,
    // which takes the current values as defaults.
    view->ResetView();
    ApplyNativeWidgetSize(*view, attributes, style.layoutScale);
    // Kept in a local, like exposed below, so that a failure here does not stop the later steps.
    // The results are joined at the return.
    const bool applied = ApplyNativeWidgetRenderAttributes(handler, *view, attributes, true);
    // An element with nothing to expose counts as a success.
    const bool exposed = !UIAttributeTables::OpenElementExposure(handler, attributes) || ExposeView3D(handler, *view, attributes);
    AddOpenWidgetCommand(handler, *view);
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddNativeWidget(view);
    return AddNativeWidget(handler, view, nullptr, attributes, SCellOptions{}) && applied && exposed;
}

// Follows the script checks and return values of StartCanvas, but opens a single 3-D container
// level and no widget level, so one placeholder is enough.
bool StartGLObject3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    auto* container = static_cast<GUI::OpenGL::I3DObject*>(handler.GetCurrent3DObject());
    if (container == nullptr)
    {
        factory.LogError("Cannot create 3D Object outside of a 3D Viewer");
        Push3DPlaceholder(handler);
        return false;
    }
    IAppScriptEngine* engine = factory.GetOrCreateScriptEngine();
    if (engine == nullptr)
    {
        factory.LogError("no script engine available, cannot use script.");
        Push3DPlaceholder(handler);
        return true;
    }
    if (IsEmpty(ModelAttributes::ReadText(attributes, kRenderScript)))
    {
        factory.LogError("render_script attribute is empty");
        Push3DPlaceholder(handler);
        return false;
    }
    std::unique_ptr<Core::ICommand> command = CompileRenderScript(handler, *engine, attributes, "OpenGL");
    // A partial build goes on with an empty slot: the object takes its place in the container and
    // draws nothing.
    if (command == nullptr && !handler.IsPartialBuild())
    {
        factory.LogError("render_script could not be compiled, the 3D object is left out");
        Push3DPlaceholder(handler);
        return false;
    }
    std::shared_ptr<SCanvasScriptSlot> slot = ShareScript(factory, std::move(command));
    auto* object = new C3DGLScriptObject(slot);
    container->AddChild(object, nullptr); // children keep the order of their elements
    // The new object becomes the current container, so elements nested in this one find it as
    // their parent.
    handler.Push3DParent(static_cast<GUI::OpenGL::I3DObject*>(object));
    bool result = Apply3DObjectAttributes(handler, *object, attributes);
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    if (!exposure)
        return result;
    return ExposeInvalidate(exposure, slot) && result;
}

// Creates one param viewer for each axis, hands the three to the grid, then configures each viewer
// from the same attributes under its own prefix.
bool StartGrid3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    auto* container = static_cast<GUI::OpenGL::I3DObject*>(handler.GetCurrent3DObject());
    if (container == nullptr)
    {
        handler.GetModelFactory().LogError("Cannot create 3D Object outside of a 3D Viewer");
        Push3DPlaceholder(handler);
        return false;
    }
    using DataModel::Controls::CBaseParamViewer;
    CBaseParamViewer* axes[3] = {new CBaseParamViewer(), new CBaseParamViewer(), new CBaseParamViewer()};
    auto* grid = new DataModel::GUIWidgets::C3DGrid(axes[0], axes[1], axes[2]);
    container->AddChild(grid, nullptr); // children keep the order of their elements
    handler.Push3DParent(static_cast<GUI::OpenGL::I3DObject*>(grid));
    bool result = Apply3DObjectAttributes(handler, *grid, attributes);
    const char* prefixes[3] = {"x_", "y_", "z_"};
    for (int axis = 0; axis < 3; ++axis)
    {
        // The prefix picks the axis's share of the attributes: axis 1 is configured with y_. A
        // failing axis does not keep the remaining ones from being set up and connected.
        result = ApplyParamControlAttributes(handler, *axes[axis], attributes, prefixes[axis], 0) && result;
        handler.ConnectByRef<DataModel::Controls::CParamViewerConfig, DataModel::Objects::IConstParamInfo>(
            UIAttributeTables::Rules::kParamInfoId, *axes[axis], attributes, prefixes[axis]);
    }
    return result;
}

// The current 3-D container, or null after reporting that the object needs a view (a
// placeholder keeps the end tag balanced).
GUI::OpenGL::I3DObject* Container3D(CSkinUIElementsHandler& handler)
{
    auto* container = static_cast<GUI::OpenGL::I3DObject*>(handler.GetCurrent3DObject());
    if (container == nullptr)
    {
        handler.GetModelFactory().LogError("Cannot create 3D Object outside of a 3D Viewer");
        // Pushed here so that a caller that gets null can simply return false. A second
        // placeholder from the caller would leave one level too many after the end tag.
        Push3DPlaceholder(handler);
    }
    return container;
}

// id.draw_style of a coloured surface: 1 wireframe, 2 solid.
bool ExposeDrawStyle(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::C3DColorSurface& surface,
                     const Attributes& attributes)
{
    using Surface = DataModel::GUIWidgets::C3DColorSurface;
    CSkinModelFactory& factory = handler.GetModelFactory();
    const std::string name = DerivedParams::NameFor(factory, attributes, nullptr, "draw_style");
    // No name means that the element does not expose its draw style, which is not an error.
    if (name.empty())
        return true;
    // The default is the style the surface has now, so the caller must have applied the attribute
    // before.
    DerivedParams::SFixed fixed{.suffix = "draw_style",
                                .type = DerivedParams::EParamType::kInteger,
                                .min = 1,
                                .max = 2,
                                .defaultValue = double(surface.GetDrawStyle()),
                                .rangeAttributes = true};
    DataModel::Objects::CParamInfo info(2, 0, 0, 0);
    const bool result = DerivedParams::PrepareInfo(factory, attributes, nullptr, fixed, name, info);
    // The two words stand for the values 1 and 2, in step with the range above. Another style
    // would need a larger maximum and another word here.
    info.SetValueToText(new DataModel::Objects::CEnumToText("wireframe;solid", 1, false), 1);
    using Wrapper = DataModel::Objects::TCaptureValueWrapper<Surface, DataModel::Objects::IConstParamInfo,
                                                             DataModel::Objects::CParamInfo, int, int>;
    auto* wrapper = new Wrapper(&surface, &Surface::GetDrawStyle, &Surface::SetDrawStyle, nullptr);
    // Copied only now, when the range and the value texts are complete, because info is a local
    // object.
    wrapper->GetInfo() = info;
    return factory.GetSkinModel()->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && result;
}

// Settings are split between two objects: the surface id and the axis settings go to the control
// inside the adapter, the end colours and the draw style to the 3-D object itself.
bool StartColorSurface3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    GUI::OpenGL::I3DObject* container = Container3D(handler);
    if (container == nullptr)
        return false;
    auto* viewer = new DataModel::GUIWidgets::C3DSurfaceViewerAdapter();
    auto* surface = new DataModel::GUIWidgets::C3DColorSurface(viewer);
    container->AddChild(surface, nullptr); // children keep the order of their elements
    handler.Push3DParent(static_cast<GUI::OpenGL::I3DObject*>(surface));
    bool result = Apply3DObjectAttributes(handler, *surface, attributes);
    DataModel::Controls::CSurfaceViewer& control = viewer->GetControl();
    handler.ConnectByRef<DataModel::Controls::CSurfaceViewer, DataModel::IConstCaptureSurface>(
        UIAttributeTables::Rules::kSurfaceId, control, attributes, "");
    // The surface id above has an empty prefix, as there is one surface. The three axis
    // configurations share the element's attributes and need x_, y_ and z_ to tell them apart.
    result = ApplyParamControlSettings(handler, control.GetXConfig(), attributes, "x_", 0) && result;
    result = ApplyParamControlSettings(handler, control.GetYConfig(), attributes, "y_", 0) && result;
    result = ApplyParamControlSettings(handler, control.GetZConfig(), attributes, "z_", 0) && result;
    UIAttributeTables::ApplyAttributes(UIAttributeTables::kColorEndsAttributes<std::remove_reference_t<decltype(*surface)>>,
                                       attributes, *surface);
    // Has to precede ExposeDrawStyle, which takes the current style as the parameter's default.
    surface->SetDrawStyle(UIAttributeTables::ReadInt(attributes, GraphicsRules::kDrawStyle));
    return ExposeDrawStyle(handler, *surface, attributes) && result;
}

// Two curve adapters feed one 3-D object. Each has its own control, which is connected to a curve
// and configured separately, while colour and number of positions belong to the object as a whole.
bool StartXYCurves3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    GUI::OpenGL::I3DObject* container = Container3D(handler);
    if (container == nullptr)
        return false;
    using DataModel::GUIWidgets::C3DCurveViewerAdapter;
    auto* xCurve = new C3DCurveViewerAdapter();
    auto* yCurve = new C3DCurveViewerAdapter();
    auto* curves = new DataModel::GUIWidgets::C3DXYZCurves(xCurve, yCurve);
    container->AddChild(curves, nullptr); // children keep the order of their elements
    handler.Push3DParent(static_cast<GUI::OpenGL::I3DObject*>(curves));
    bool result = Apply3DObjectAttributes(handler, *curves, attributes);
    using DataModel::Controls::CCurveViewer;
    // Two kinds of prefix are in use: the curve ids are read with x_ and y_, the view attributes
    // below with x_curve. and y_curve.
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      xCurve->GetControl(), attributes, "x_");
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      yCurve->GetControl(), attributes, "y_");
    result = ApplyCurveViewAttributes(handler, xCurve->GetControl(), attributes, "x_curve.") && result;
    result = ApplyCurveViewAttributes(handler, yCurve->GetControl(), attributes, "y_curve.") && result;
    // The handler's text colour is a packed value, so it is converted before it can serve as the
    // fallback.
    curves->SetColor(UIAttributeTables::ReadColor(attributes, kCurvesColor, ColorFromRef(handler.GetCurrentTextColor())));
    // Keeps the count within 0 and kMaxExposedPositionsCount: -5 becomes 0 and a number above the
    // maximum becomes the maximum. This comes before ExposePaintCount, so that the count is within
    // its limits when it is exposed.
    curves->SetPositionsCount(std::clamp(UIAttributeTables::ReadInt(attributes, UIAttributeTables::Rules::kCurvePositionsCount),
                                         0, DataModel::kMaxExposedPositionsCount));
    using Curves = DataModel::GUIWidgets::C3DXYZCurves;
    return ExposePaintCount(handler, attributes, nullptr, "positions_count", *curves, &Curves::GetPositionsCount,
                            &Curves::SetPositionsCount) &&
           result;
}

// A start function registered here must leave the levels that its element's end tag pops, on its
// failure paths too; an unbalanced one would shift the parent of the elements that follow.
void RegisterScriptViewStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "CANVAS", &StartCanvas);
    RegisterStartHandler(handler, "VIEW_3D", &StartView3D);
    RegisterStartHandler(handler, "GL_OBJECT_3D", &StartGLObject3D);
    RegisterStartHandler(handler, "COLOR_SURFACE_3D", &StartColorSurface3D);
    RegisterStartHandler(handler, "GRID_3D", &StartGrid3D);
    RegisterStartHandler(handler, "XY_CURVES_3D", &StartXYCurves3D);
}

} // namespace Velmo::AppEngine::SkinUI
