// Script canvas and 3-D view elements that cannot be built: each reports its error, and its
// end tag leaves the enclosing cells, widgets and 3-D containers as they were, so the rest
// of the skin still loads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/Core/Command.h"

namespace Velmo::Tests
{
namespace
{

// An engine whose commands compile unless the text says "bad"; it records what it compiled.
struct SFakeScripts : AppEngine::IAppScriptEngine
{
    std::vector<std::string>* compiled = nullptr;
    void Disconnect() override {}
    Core::ICommand* CompileCommand(const char* text, const char* objectId, const char*, int) override
    {
        compiled->push_back(std::string(text) + "@" + (objectId != nullptr ? objectId : ""));
        struct SNothing : Core::ICommand
        {
            void Execute() override {}
        };
        return std::string(text) == "bad" ? nullptr : new SNothing();
    }
};

struct SFakeFactory : AppEngine::IAppScriptEngineFactory
{
    std::vector<std::string> compiled;
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions*) override
    {
        auto* engine = new SFakeScripts();
        engine->compiled = &compiled;
        return engine;
    }
};

// The handler's depths and current cell, widget and 3-D container at a point of the skin.
struct SLevels
{
    std::size_t cells, widgets, records;
    void* cell;
    void* widget;
    void* object3D;
    bool operator==(const SLevels&) const = default;
};

SLevels LevelsOf(const AppEngine::CSkinUIElementsHandler& handler)
{
    return {handler.GetCellDepth(),
            handler.GetWidgetDepth(),
            handler.GetCreationRecordDepth(),
            handler.GetCurrentCell(),
            handler.GetCurrentWidgetEntry().lightWidget,
            handler.GetCurrent3DObject()};
}

} // namespace

TEST(SkinUIScriptCanvasTest, RefusedElementsKeepTheEnclosingLevels)
{
    struct SCase
    {
        bool engine;
        const char* element;
        bool result;
        const char* error;
        const char* compiled;
    };
    const SCase cases[] = {
        {false, "<CANVAS id=\"c\" render_script=\"draw\"/>", true,
         "No script engine available, cannot use script canvas.", ""},
        {true, "<CANVAS id=\"c\"/>", false, "render_script attribute is empty", ""},
        {true, "<CANVAS id=\"c\" render_script=\"bad\" requires=\"p\"/>", false,
         "render_script could not be compiled, the canvas is left out", "bad@c"},
        {true, "<CANVAS render_script=\"draw\"><TEXT value=\"inner\"/></CANVAS>", true, "", "draw@"},
        {true, "<GL_OBJECT_3D render_script=\"gl\"/>", false, "Cannot create 3D Object outside of a 3D Viewer", ""},
        {true, "<VIEW_3D><GL_OBJECT_3D render_script=\"gl\"/><GRID_3D/></VIEW_3D>", false,
         "Cannot create 3D Object outside of a 3D Viewer | Cannot create 3D Object outside of a 3D Viewer", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.element);
        SFakeFactory engines;
        SProbeSkin skin;
        if (c.engine)
            skin.ui.GetSkinModel().SetScriptEngineFactory(&engines);
        std::vector<SLevels> seen;
        const std::string text = std::string("<SKIN><ROW><TEXT value=\"a\"><PROBE/>") + c.element +
                                 "<PROBE/></TEXT><PROBE/></ROW><TEXT id=\"after\" value=\"b\"/><PROBE/></SKIN>";
        const bool loaded = skin.Load(text.c_str(), [&](auto& handler, auto&) {
            seen.push_back(LevelsOf(handler));
            return true;
        });
        EXPECT_EQ(c.result, loaded);
        EXPECT_EQ(c.error, skin.Messages(0));
        ASSERT_EQ(4u, seen.size());
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0].widgets, seen[2].widgets + 1);
        EXPECT_EQ(seen[2].cells, seen[3].cells + 1);
        EXPECT_EQ(c.compiled, engines.compiled.empty() ? std::string() : engines.compiled.front());
    }
}

} // namespace Velmo::Tests
