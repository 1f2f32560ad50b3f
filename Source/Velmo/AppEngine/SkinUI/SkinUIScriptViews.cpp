/*
 * Handles the start tags of script-drawn canvases and 3-D elements, which are checked here but
 * produce no widget or 3-D object. The handlers log problems through the model factory and push
 * placeholder levels on each return path, so nesting stays balanced after a refused element. A
 * canvas compiles its render script only to check it, and the command is destroyed when the
 * handler returns. The 3-D handlers go by the current 3-D container: a view must find none, while
 * an object needs one.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIScriptViews.h"

#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

// One widget level and one cell level that repeat the current ones: what a widget element's
// end tag pops when its start made nothing.
void PushWidgetPlaceholder(CSkinUIElementsHandler& handler)
{
    handler.PushWidgetEntry(handler.GetCurrentWidgetEntry());
    handler.PushCell(handler.GetCurrentCell(), handler.GetCurrentFont(), handler.GetCurrentFontEscapement(),
                     handler.GetCurrentTextColor());
}

// One 3-D container level that keeps the current container.
void Push3DPlaceholder(CSkinUIElementsHandler& handler)
{
    handler.Push3DParent(handler.GetCurrent3DObject());
}

// The render script as a command of the element (null when it does not compile or the build
// is partial); "requires" joins the ids scripts need.
std::unique_ptr<Core::ICommand> CompileRenderScript(CSkinUIElementsHandler& handler, IAppScriptEngine& engine,
                                                    const Attributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    const char* required = attributes.GetValue("requires");
    // Both calls come before the partial-build exit, so the ids in "requires" are recorded even
    // when the script is not compiled.
    factory.AddIdList(required);
    factory.AddIdList(required, factory.GetScriptFilter());
    if (handler.IsPartialBuild())
        return nullptr;
    const CSkinParser* parser = handler.GetParser();
    const char* file = parser != nullptr ? parser->GetCurrentFile() : nullptr;
    // The engine gets one less than the parser's line: 12 becomes 11. Without a parser it gets -1
    // together with a null file.
    const int line = parser != nullptr ? parser->GetCurrentLine() - 1 : -1;
    return std::unique_ptr<Core::ICommand>(
        engine.CompileCommand(attributes.GetValue("render_script"), attributes.GetValue("id"), file, line));
}

} // namespace

bool StartCanvas(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    CSkinModelFactory& factory = handler.GetModelFactory();
    IAppScriptEngine* engine = factory.GetOrCreateScriptEngine();
    // A missing engine is logged but still answers true, unlike an empty script or one that fails
    // to compile, which answer false.
    if (engine == nullptr)
    {
        factory.LogError("No script engine available, cannot use script canvas.");
        PushWidgetPlaceholder(handler);
        return true;
    }
    if (IsEmpty(attributes.GetValue("render_script")))
    {
        factory.LogError("render_script attribute is empty");
        PushWidgetPlaceholder(handler);
        return false;
    }
    // A null command has two meanings, and this flag tells them apart: a partial build skips
    // compilation on purpose, so only in a full build does null mean that the script failed.
    const bool partial = handler.IsPartialBuild();
    std::unique_ptr<Core::ICommand> command = CompileRenderScript(handler, *engine, attributes);
    // Pushed before the result is tested, so the failing and the successful exit leave the same
    // levels for the end tag.
    PushWidgetPlaceholder(handler);
    if (command == nullptr && !partial)
    {
        factory.LogError("render_script could not be compiled, the canvas is left out");
        return false;
    }
    // The script-drawn widget itself is not built yet: the compiled script is checked and
    // the element leaves no widget.
    factory.LogWarning("script canvas drawing is not available in this build");
    return true;
}

bool StartView3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    CSkinModelFactory& factory = handler.GetModelFactory();
    // Both levels are pushed before the nesting test, so a refused view leaves the stacks as an
    // accepted one does. The test still works after the push because the placeholder repeats the
    // enclosing container.
    Push3DPlaceholder(handler);
    PushWidgetPlaceholder(handler);
    if (handler.GetCurrent3DObject() != nullptr)
    {
        factory.LogError("Cannot instantiate a 3D viewer within another");
        return false;
    }
    // The OpenGL view itself is not built yet: its objects are refused as outside a view.
    factory.LogWarning("3D views are not available in this build");
    return true;
}

// Tests the container, then the engine, then the script text, and stops at the first problem. The
// script is only tested for being empty, not compiled.
bool StartGLObject3D(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    const bool inView = handler.GetCurrent3DObject() != nullptr;
    Push3DPlaceholder(handler);
    if (!inView)
    {
        factory.LogError("Cannot create 3D Object outside of a 3D Viewer");
        return false;
    }
    IAppScriptEngine* engine = factory.GetOrCreateScriptEngine();
    if (engine == nullptr)
    {
        factory.LogError("no script engine available, cannot use script.");
        return true;
    }
    if (IsEmpty(attributes.GetValue("render_script")))
    {
        factory.LogError("render_script attribute is empty");
        return false;
    }
    return true;
}

bool Start3DObject(CSkinUIElementsHandler& handler, const Attributes&)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    const bool inView = handler.GetCurrent3DObject() != nullptr;
    // The level is pushed outside a view too, so both outcomes add exactly one.
    Push3DPlaceholder(handler);
    if (!inView)
    {
        factory.LogError("Cannot create 3D Object outside of a 3D Viewer");
        return false;
    }
    factory.LogWarning("3D objects are not available in this build");
    return true;
}

void RegisterScriptViewStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "CANVAS", &StartCanvas);
    RegisterStartHandler(handler, "VIEW_3D", &StartView3D);
    RegisterStartHandler(handler, "GL_OBJECT_3D", &StartGLObject3D);
    // These three names share a handler because they need only the container test; GL_OBJECT_3D
    // also asks for an engine and a script.
    RegisterStartHandler(handler, "COLOR_SURFACE_3D", &Start3DObject);
    RegisterStartHandler(handler, "GRID_3D", &Start3DObject);
    RegisterStartHandler(handler, "XY_CURVES_3D", &Start3DObject);
}

} // namespace Velmo::AppEngine::SkinUI
