/*
 * Runs AngelScript snippets against a 32 x 32 bitmap and checks what drawing scripts can do and
 * where they are stopped. CCanvas holds the bitmap, its surface and a script engine; Draw makes
 * the surface current, runs the script and puts the former surface back, after which a test reads
 * pixels or the engine's exception text. The cases cover drawing, text and bitmap sizes, handles
 * kept too long, surface state left behind, and the folders image files may touch. The current
 * surface and the file roots live outside the canvas, so both are put back after use.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../Graphics/ReferenceImage.h"
#include "Support/ScriptTestEngine.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace
{

using namespace Velmo;
using Core::C2DPoint;
using Core::CColor;

// Script function throw: sets an exception on the running context, so an uncaught one ends the
// script and makes its run fail. It needs an active context, so it works only when called from a
// script.
void Throw(const std::string& text)
{
    AngelScript::asGetActiveContext()->SetException(text.c_str());
}

// A canvas-like target: a 32 x 32 bitmap whose surface is current while a script draws.
struct CCanvas
{
    // Declaration order matters: the surface is created from the bitmap, and members are destroyed
    // in reverse, so the engine goes first, then the surface, then the pixels.
    Graphics::CDIBBitmap bitmap{Core::C2DSize(32, 32), 32};
    std::unique_ptr<Graphics::IDrawSurface> surface{bitmap.CreateDrawSurface()};
    Tests::CScriptTestEngine engine;

    CCanvas()
    {
        // Gives every test a known start: pixels that no script touched read as black.
        bitmap.Clear();
        AngelScriptEngine::RegisterGraphicsAPI(engine.Get());
        engine.Get()->RegisterGlobalFunction("void throw(const string &in)", AngelScript::asFUNCTION(Throw),
                                             AngelScript::asCALL_CDECL);
    }
    // Runs `body` as one drawing call on the canvas.
    bool Draw(const std::string& body, const std::string& declarations = {})
    {
        // The surface is current only while the script runs. The former one is put back after a
        // failed script too, and also when the script cleared the current surface itself.
        Graphics::IDrawSurface* previous = Graphics::SetCurrentDrawSurface(surface.get());
        const bool ran = engine.Run(body, declarations);
        Graphics::SetCurrentDrawSurface(previous);
        return ran;
    }
    CColor At(int x, int y) { return Graphics::GetBitmapPixel(bitmap, C2DPoint(x, y)); }
    std::vector<uint32_t> Pixels()
    {
        // Reads the rows as lying back to back, one 32-bit word per pixel, 32 x 32 = 1024 words.
        // The result is a copy, so later drawing does not change it.
        const auto* bits = static_cast<const uint32_t*>(bitmap.GetBits());
        return std::vector<uint32_t>(bits, bits + 32 * 32);
    }
};

// Shapes are drawn in order and some overlap: the last one multiplies onto the red square, so that
// square has to be there first. The path is cleared between shapes to keep an earlier one out of
// the next fill.
const char kDrawing[] = R"(
    Ve::Graphics::Context@ c = Ve::Graphics::GetCurrentContext();
    c.source.SetRGB(1, 1, 1);
    c.Paint();
    c.path.Rectangle(2, 2, 12, 12);
    c.settings.lineWidth = 2;
    c.source.SetRGB(0, 0, 1);
    c.StrokePath();
    c.source.SetRGB(1, 0, 0);
    c.FillPath();                        // the stroke kept the path
    c.path.Clear();
    c.path.MoveTo(24, 8);
    c.path.Arc(24, 8, 6, 0, 90);         // degrees: the lower right quarter
    c.path.Close();
    c.source.SetRGB(0, 0.5, 0);
    c.FillPath();
    c.path.Clear();
    Ve::Graphics::GradientDrawPattern@ g = c.patterns.NewLinearGradient(0, 0, 32, 0);
    g.AddColorStopRGB(0, 0, 0, 0);
    g.AddColorStopRGB(1, 1, 1, 1);
    g.SelectAsSource();
    c.path.Rectangle(0, 18, 32, 4);
    c.FillPath();
    c.path.Clear();
    Ve::Graphics::Bitmap@ b = Ve::Graphics::CreateBitmap(8, 8);
    Ve::Graphics::Context@ bc = b.BuildContext();
    bc.source.SetRGB(1, 1, 0);
    bc.Paint();
    @bc = null;
    c.source.SetBitmap(b, -20, -24, Ve::Graphics::kExtendNone, Ve::Graphics::kFilterNearest);
    @b = null;                           // the context holds the bitmap
    c.path.Rectangle(20, 24, 8, 8);
    c.FillPath();
    c.path.Clear();
    c.settings.blendMode = Ve::Graphics::kDrawOpMultiply;
    c.source.SetRGB(0.5, 0.5, 0.5);
    c.path.Rectangle(8, 8, 4, 4);
    c.FillPath();
)";

TEST(ScriptGraphics, ScriptDrawsOnTheCurrentSurfaceAndOnBitmaps)
{
    CCanvas canvas;
    ASSERT_TRUE(canvas.Draw(kDrawing)) << canvas.engine.messages << canvas.engine.exception;
    EXPECT_EQ(canvas.At(4, 4), CColor(255, 0, 0));   // filled over the stroke
    // The edge at x = 2 with line width 2 gives a stroke from x = 1 to 3. The fill starts at 2 and
    // covers the inner half, so blue remains in column 1.
    EXPECT_EQ(canvas.At(1, 8), CColor(0, 0, 255));   // the stroke's outer half
    // The pixel's centre is 2.5 right of and 2.5 below the arc's centre (24, 8), about 3.5 away
    // and within the radius of 6.
    EXPECT_EQ(canvas.At(26, 10), CColor(0, 128, 0)); // inside the quarter circle
    // Also within the radius, but up and left of the centre: it would be green if the arc had
    // swept more than its quarter.
    EXPECT_EQ(canvas.At(22, 6), CColor(255, 255, 255));
    EXPECT_LT(canvas.At(1, 20).red, canvas.At(30, 20).red); // gradient from black to white
    // The offsets -20, -24 map canvas to bitmap, so canvas (23, 27) reads bitmap pixel (3, 3).
    EXPECT_EQ(canvas.At(23, 27), CColor(255, 255, 0)); // the script's bitmap
    // Half grey times red (255, 0, 0) gives 128, 0, 0; painting over would have left grey with all
    // three channels equal.
    EXPECT_EQ(canvas.At(10, 10), CColor(128, 0, 0));   // multiply, not over
    // The probes above check single points; this compares the whole picture.
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), 32, 32, "script-canvas", 2));
}

TEST(ScriptGraphics, FontMeasuresTextAndBitmapsReportTheirSize)
{
    CCanvas canvas;
    // The script's assert is built on throw, so a false condition makes Draw return false. The
    // text box starts above the baseline, hence the negative origin.y. A bitmap of 0 x -4 is still
    // an object, of width 0, and can build a context, while one of 100000 x 100000 comes back as
    // null.
    ASSERT_TRUE(canvas.Draw(R"(
        Ve::Graphics::Context@ c = Ve::Graphics::GetCurrentContext();
        c.font.SetFontSize(12);
        Ve::Graphics::XYCoordinates size = c.font.GetTextSize("Hello");
        Ve::Graphics::Rectangle box = c.font.GetTextExtents("Hello", Ve::Graphics::kTextAsTypographicLine);
        assert(size.x > 10 && size.y > 5);
        assert(box.size.x == size.x && box.size.y == size.y && box.origin.y < 0);
        Ve::Graphics::Bitmap@ b = Ve::Graphics::CreateBitmap(10, 7);
        assert(b.width == 10 && b.height == 7);
        Ve::Graphics::Bitmap@ grey = Ve::Graphics::CreateBitmap(3, 3, Ve::Graphics::k8Bits);
        assert(grey.width == 3);
        Ve::Graphics::Bitmap@ none = Ve::Graphics::CreateBitmap(0, -4);
        assert(none.width == 0);
        Ve::Graphics::Context@ nc = none.BuildContext();
        assert(Ve::Graphics::CreateBitmap(100000, 100000) is null);
        assert(Ve::Graphics::LoadImageFile("") is null);
    )",
                            "void assert(bool ok) { if (!ok) throw(\"failed\"); }"))
        << canvas.engine.messages << canvas.engine.exception;
}

// Callable from a script, so the surface stops being current in the middle of a run while the
// script still holds its handles.
void EndDrawing()
{
    Graphics::SetCurrentDrawSurface(nullptr);
}

// A context, view or pattern kept past its drawing call is dead: each use is a script
// exception and nothing reaches the surface.
TEST(ScriptGraphics, ContextsFailCleanlyOutsideTheirDrawingCall)
{
    CCanvas canvas;
    ASSERT_GE(canvas.engine.Get()->RegisterGlobalFunction("void EndDrawing()", AngelScript::asFUNCTION(EndDrawing),
                                                          AngelScript::asCALL_CDECL),
              0);
    const char* const uses[] = {"c.Paint();", "p.MoveTo(1, 1);", "c.source.SetRGB(1, 0, 0);",
                                "pattern.SelectAsSource();", "c.SaveState();", "c.font.SetFontSize(3);"};
    for (const char* use : uses)
    {
        SCOPED_TRACE(use);
        // The handles are taken while the surface is current; the use under test is appended after
        // EndDrawing, so it is the first thing to touch them afterwards.
        EXPECT_FALSE(canvas.Draw(std::string(R"(
            Ve::Graphics::Context@ c = Ve::Graphics::GetCurrentContext();
            Ve::Graphics::DrawPath@ p = c.path;
            Ve::Graphics::DrawPattern@ pattern = c.patterns.NewRGB(1, 0, 0);
            EndDrawing();
        )") + use));
        // The exact text tells a refused use from a script that failed to compile or failed for
        // another reason.
        EXPECT_EQ(canvas.engine.exception, "Dead object access");
    }
    // Without a current surface there is no context at all.
    EXPECT_TRUE(canvas.engine.Run("if (Ve::Graphics::GetCurrentContext() !is null) throw(\"context\");"))
        << canvas.engine.exception;
    // All the failed uses shared this canvas, and the pixel still has the black it started with.
    EXPECT_EQ(canvas.At(5, 5), CColor(0, 0, 0));
}

// A script cannot unbalance the canvas's state nor leave it painting from its bitmaps.
TEST(ScriptGraphics, DrawingCallLeavesTheSurfaceAsItFoundIt)
{
    CCanvas canvas;
    ASSERT_TRUE(canvas.Draw(R"(
        Ve::Graphics::Context@ c = Ve::Graphics::GetCurrentContext();
        c.RestoreState(); c.RestoreState();  // nothing saved: ignored
        c.source.SetRGB(1, 1, 1);
        c.Paint();
        c.SaveState();
        c.transform.Scale(4, 4);
        Ve::Graphics::Bitmap@ b = Ve::Graphics::CreateBitmap(2, 2);
        c.source.SetBitmap(b);
        c.mask.SetBitmap(b);
    )")) << canvas.engine.exception;
    // The open save was restored (no scale) and the source no longer reads the bitmap.
    canvas.surface->Paint();
    // The script had already painted this pixel white, so the host's Paint must not have brought
    // in another colour.
    EXPECT_EQ(canvas.At(20, 20), CColor(255, 255, 255));
    canvas.surface->GetSource().SetRGB(1, 0, 0);
    canvas.surface->GetPath().Rectangle(2, 2, 1, 1);
    canvas.surface->FillPath();
    canvas.surface->PaintWithMask();
    EXPECT_EQ(canvas.At(2, 2), CColor(255, 0, 0));
    // This pixel lies outside the one-pixel rectangle, so only PaintWithMask can have turned it
    // red.
    EXPECT_EQ(canvas.At(20, 20), CColor(255, 0, 0)); // the mask is opaque again
}

// Image files are read and written only inside the allowed folders.
TEST(ScriptGraphics, ImageFilesStayInsideTheAllowedFolders)
{
    Tests::CTemporaryFolder folder;
    const std::string root = folder.Path() + "/root";
    const std::string skin = folder.Path() + "/skin";
    // The link root/up leads to the parent of root, so root/up/out.png really names a file beside
    // root, and root/up/skin/s.png one inside skin.
    ASSERT_EQ(0, system(("mkdir -p '" + root + "' '" + skin + "' && ln -s .. '" + root + "/up'").c_str()));
    AngelScriptEngine::SetScriptFileRoots({root});
    // The pointer to folder serves only as a non-null value that makes the deleter run. Declared
    // after folder and before canvas, it resets the roots once the engine is gone and while the
    // folder still exists.
    const std::unique_ptr<void, void (*)(void*)> resetRoots(&folder, [](void*) { AngelScriptEngine::ResetScriptFileRoots(); });
    CCanvas canvas;
    // Adds skin for this engine; the cases below can write here, while root, set above, can only
    // be read.
    AngelScriptEngine::AddScriptFileRoot(canvas.engine.Get(), skin.c_str());
    const std::string bitmap = "Ve::Graphics::Bitmap@ b = Ve::Graphics::CreateBitmap(10, 6);";
    struct Case
    {
        std::string body;
        // True when the script must run to its end. A load that finds no file returns null and
        // still counts as allowed.
        bool allowed;
    } cases[] = {
        {bitmap + "if (!Ve::Graphics::SaveImageFile(b, \"" + skin + "/a.jpg\")) throw(\"save\");", true},
        {bitmap + "if (!Ve::Graphics::SaveImageFile(b, \"" + skin + "/a.png\")) throw(\"save\");", true},
        {"Ve::Graphics::Bitmap@ b = Ve::Graphics::LoadImageFile(\"" + skin + "/a.png\"); if (b.width != 10) throw(\"w\");",
         true},
        {bitmap + "Ve::Graphics::SaveImageFile(b, \"" + skin + "/s.png\");", true},
        // The product's folders are read, never written.
        {bitmap + "Ve::Graphics::SaveImageFile(b, \"" + root + "/a.png\");", false},
        {"if (Ve::Graphics::LoadImageFile(\"" + root + "/missing.png\") !is null) throw(\"loaded\");", true},
        {bitmap + "Ve::Graphics::SaveImageFile(b, \"" + root + "/../out.png\");", false},
        {bitmap + "Ve::Graphics::SaveImageFile(b, \"" + root + "/up/out.png\");", false},
        {bitmap + "Ve::Graphics::SaveImageFile(b, \"/proc/self/out.png\");", false},
        {"Ve::Graphics::LoadImageFile(\"" + root + "/up/skin/s.png\");", true},
        {"Ve::Graphics::LoadImageFile(\"/etc/passwd\");", false},
    };
    // The order counts: a.png and s.png are saved by earlier cases and loaded by later ones.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(c.allowed, canvas.engine.Run(c.body)) << canvas.engine.messages << canvas.engine.exception;
        if (!c.allowed)
        {
            // A refusal must be the access exception, not a compile error or the script's own
            // throw.
            EXPECT_EQ(canvas.engine.exception, AngelScriptEngine::ScriptFileAccessDeniedText);
        }
    }
    // PNG whatever the extension.
    std::ifstream written(skin + "/a.jpg", std::ios::binary);
    // Zeroed, so if the file is missing the comparison below fails instead of reading stray bytes.
    char signature[4] = {};
    written.read(signature, 4);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the skip of one.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // Both root/../out.png and root/up/out.png lead to this path, so one check covers the two
    // refused saves.
    EXPECT_FALSE(std::ifstream(folder.Path() + "/out.png").good());
    EXPECT_FALSE(std::ifstream(root + "/a.png").good());
}

} // namespace
