/*
 * Runs AngelScript snippets against the registered OpenGL API, first without a context, then with
 * one that draws into fake device contexts whose pixels can be read back. Snippets report a failed
 * check by indexing past the end of an array: the script exception makes Run return false, and the
 * test prints the engine's messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../GUI/FakeGLDeviceContexts.h"
#include "Platform/OpenGL/Wgl.h"
#include "Support/ScriptTestEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

namespace
{

using namespace Velmo;

struct COpenGLEngine : Tests::CScriptTestEngine
{
    // The count is taken before the constructor body registers the API, so a later difference
    // covers only what registration added.
    COpenGLEngine() : before(Get()->GetGlobalFunctionCount()) { AngelScriptEngine::RegisterOpenGLAPI(Get()); }
    const AngelScript::asUINT before;
};

TEST(ScriptOpenGL, NamesConstantsAndEntryPoints)
{
    COpenGLEngine engine;
    // An exact count: adding or removing a registered function means updating this number.
    EXPECT_EQ(187u, engine.Get()->GetGlobalFunctionCount() - engine.before) << engine.messages;
    // Constants and types compile without a context; pointer entry points do not exist.
    EXPECT_TRUE(engine.Run("GLenum t = GL_TRIANGLES; GLbitfield b = GL_CURRENT_BIT | GL_LIGHTING_BIT;"
                           "array<int> r = {t, b, GL_BGRA_EXT, GL_LOGIC_OP, GL_TEXTURE_COMPONENTS, GL_VERSION_1_1};"
                           "if (r[0] != 4 || r[1] != 0x41 || r[2] != 0x80E1 || r[3] != 0x0BF1 || r[4] != 0x1003"
                           "    || r[5] != 1 || GL_CLIENT_ALL_ATTRIB_BITS != 0xFFFFFFFF) r[9] = 0;"))
        << engine.messages << engine.exception;
    // The last snippet checks that constants cannot be assigned to.
    for (const char* missing : {"float v = 0; glVertex3fv(v);", "array<float> v(16); glGetFloatv(GL_VIEWPORT, v);",
                                "GL_TRIANGLES = 3;"})
    {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(engine.Run(missing));
    }
}

class ScriptOpenGLContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Win32::IsOpenGLAvailable())
            GTEST_SKIP() << Win32::GetOpenGLUnavailableReason();
        Win32::SetGLDeviceContexts(&dcs);
    }
    // Runs after a skipped SetUp too. The installed pointer refers to a fixture member, so it is
    // withdrawn before dcs is destroyed.
    void TearDown() override { Win32::SetGLDeviceContexts(nullptr); }

    Velmo::Test::CFakeDeviceContexts dcs;
    COpenGLEngine engine;
};

TEST_F(ScriptOpenGLContextTest, ScriptRendersWithTheCurrentContext)
{
    Velmo::Test::CCurrentGLContext context(dcs, 16, 16);
    ASSERT_TRUE(context.Ok());
    // The projection maps one unit to one pixel, so the red quad covers x from 0 to 8 and the blue
    // clear colour stays on the right. The arrays hold exactly the 4 and 1 values their parameters
    // need.
    ASSERT_TRUE(engine.Run(R"(
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 16, 0, 16, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        array<GLfloat> position = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        array<GLint> shininess = {10};
        glMaterialiv(GL_FRONT, GL_SHININESS, shininess);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex2i(0, 0); glVertex2i(8, 0); glVertex2i(8, 16); glVertex2i(0, 16);
        glEnd();
        if (glGetError() != GL_NO_ERROR) shininess[5] = 0;
    )")) << engine.messages << engine.exception;
    ASSERT_TRUE(context.Present());
    // Pixels read as alpha, red, green, blue: x = 2 is inside the quad, x = 12 outside.
    EXPECT_EQ(dcs.Pixel(context.dc, 2, 8), 0xFFFF0000u);
    EXPECT_EQ(dcs.Pixel(context.dc, 12, 8), 0xFF0000FFu);
}

// OpenGL reads as many values as the parameter needs: a shorter array is refused before it does.
TEST_F(ScriptOpenGLContextTest, ShortArraysAreRefused)
{
    Velmo::Test::CCurrentGLContext context(dcs, 4, 4);
    ASSERT_TRUE(context.Ok());
    // Each array is one value short: 3 of 4, 2 of 3, 0 of 1 and 3 of 4.
    const char* const calls[] = {
        "array<GLfloat> a = {1, 2, 3}; glLightfv(GL_LIGHT0, GL_POSITION, a);",
        "array<GLint> a = {1, 2}; glLightiv(GL_LIGHT0, GL_SPOT_DIRECTION, a);",
        "array<GLfloat> a; glMaterialfv(GL_FRONT, GL_SHININESS, a);",
        "array<GLint> a = {1, 2, 3}; glMaterialiv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, a);",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_FALSE(engine.Run(call));
        // Run also returns false when a snippet does not compile, so the text proves the length
        // check refused it.
        EXPECT_EQ(engine.exception, "Array too short for this OpenGL parameter");
    }
}

} // namespace
