/*
 * Checks the 3D object tree, the grid, the curve pair and the colour surface by what they notify
 * and what they draw. Fake axes, curves and surfaces return plain numbers and lambda results, so
 * each test sets the geometry exactly. Capture turns a drawing into lines and polygons in model
 * coordinates. Tests that draw use the ThreeDObjectsTest fixture, which needs a current GL context
 * and skips without one; the tree test only counts notifications and does without. The last test
 * counts lit pixels in a presented frame instead.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FakeGLDeviceContexts.h"
#include "Velmo/DataModel/Controls/CurveViewer.h"
#include "Velmo/DataModel/Controls/SurfaceViewer.h"
#include "Velmo/GUIWidgets/3DColorSurface.h"
#include "Velmo/GUIWidgets/3DGrid.h"
#include "Velmo/GUIWidgets/3DXYZCurves.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"
#include "Velmo/GUI/OpenGL/ViewTransform.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ThreeDObjectsTestLocal
{

namespace
{

using Velmo::Core::CColor;
using Velmo::Core::CEventProvider;
using Velmo::Core::IEventProvider;
using Velmo::DataModel::Controls::ICurveViewer;
using Velmo::DataModel::Controls::IParamViewer;
using Velmo::DataModel::Controls::ISurfaceViewer;
using Velmo::DataModel::GUIWidgets::C3DColorSurface;
using Velmo::DataModel::GUIWidgets::C3DGrid;
using Velmo::DataModel::GUIWidgets::C3DXYZCurves;
using Velmo::GUI::OpenGL::C3DCompositeObject;
using Velmo::GUI::OpenGL::C3DObjectBase;

// Counts the notifications of an event while it lives.
class CCounter : public Velmo::Core::ICommand
{
public:
    // The counter must be destroyed before the event's owner, because its destructor still calls
    // the event. Declaring it after the object it watches ensures that.
    explicit CCounter(IEventProvider& event) : event(event) { event.AddListener(*this); }
    ~CCounter() override { event.RemoveListener(*this); }
    void Execute() override { ++count; }
    int count = 0;

private:
    IEventProvider& event;
};

// Records its drawing (name and the x translation it was drawn at) and its destruction.
class CProbeObject : public C3DObjectBase
{
public:
    CProbeObject(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~CProbeObject() override { log.push_back("~" + name); }
    void DrawContent() override
    {
        float modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // GL stores matrices column by column, so element 12 is the x translation; rounding keeps
        // float noise out of the logged text.
        log.push_back(name + "@" + std::to_string(int(std::lround(modelview[12]))));
    }
    using C3DObjectBase::NotifyIfVisible;

private:
    std::string name;
    // Must outlive the object, since the destructor writes to it.
    std::vector<std::string>& log;
};

// Returns the numbers it was given and ignores the bool arguments. Tests pass -1 steps and 0
// positions for an axis without a step count, and fire the public changed event by hand.
class CFakeAxis : public IParamViewer
{
public:
    CFakeAxis(int steps, double positions, double start, double end, double origin)
        : steps(steps), positions(positions), start(start), end(end), origin(origin)
    {
    }
    int GetStepCount() const override { return steps; }
    double GetPositionCount() const override { return positions; }
    double GetStartPosition(bool) const override { return start; }
    double GetEndPosition(bool) const override { return end; }
    double GetOriginPosition(bool) const override { return origin; }
    IEventProvider& GetChangedEvent() override { return changed; }

    int steps;
    double positions;
    double start;
    double end;
    double origin;
    CEventProvider changed;
};

// Both axes run 0..1 without a step count; the origin argument goes to the value axis y only, and
// x keeps origin 0.
class CFakeCurve : public ICurveViewer
{
public:
    CFakeCurve(std::function<double(double)> f, double origin)
        : x(-1, 0, 0.0, 1.0, 0.0), y(-1, 0, 0.0, 1.0, origin), f(std::move(f))
    {
    }
    IParamViewer& GetXViewer() override { return x; }
    IParamViewer& GetYViewer() override { return y; }
    double Evaluate(double position) const override { return f(position); }
    IEventProvider& GetChangedEvent() override { return changed; }

    CFakeAxis x;
    CFakeAxis y;
    std::function<double(double)> f;
    CEventProvider changed;
};

// The step count applies to the x and y axes, which are sampled; the value axis z has none.
class CFakeSurface : public ISurfaceViewer
{
public:
    CFakeSurface(int steps, std::function<double(double, double)> f)
        : x(steps, 0, 0.0, 1.0, 0.0), y(steps, 0, 0.0, 1.0, 0.0), z(-1, 0, 0.0, 1.0, 0.0), f(std::move(f))
    {
    }
    IParamViewer& GetXViewer() override { return x; }
    IParamViewer& GetYViewer() override { return y; }
    IParamViewer& GetZViewer() override { return z; }
    double Evaluate(double px, double py, bool) const override { return f(px, py); }
    IEventProvider& GetChangedEvent() override { return changed; }

    CFakeAxis x;
    CFakeAxis y;
    CFakeAxis z;
    std::function<double(double, double)> f;
    CEventProvider changed;
};

struct SVertex
{
    double x, y, z, alpha;
    double red = 0, green = 0, blue = 0;
};

// What a drawing emits, caught in GL feedback mode and mapped back to model coordinates:
// an orthographic box of +-10 on a 20 x 20 viewport.
struct SFeedback
{
    std::vector<std::pair<SVertex, SVertex>> lines;
    std::vector<std::vector<SVertex>> polygons;
};

// Needs a current GL context. The draw callback must leave the viewport and projection alone and
// start from the identity modelview set here, because the way back to model coordinates assumes
// them.
SFeedback Capture(const std::function<void()>& draw)
{
    glViewport(0, 0, 20, 20);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The box is far larger than the 0..1 shapes drawn here, so clipping does not cut them and
    // change the vertex counts. One unit is one pixel, so subtracting 10 undoes the x and y
    // mapping.
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Room for the densest drawing: 127 x 127 quads split into triangles take 46 floats each,
    // about 742,000 of the 1,048,576.
    std::vector<GLfloat> buffer(1 << 20);
    // GL wants the buffer before it enters feedback mode; the other order is an error.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow. In that case the loop below does not run and the result stays empty.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    SFeedback result;
    auto vertex = [&](GLint& i) {
        // A vertex is seven floats: x, y, depth, red, green, blue, alpha. SVertex holds alpha
        // before the colours, hence the changed order. Depth runs from 0 at z = 10 to 1 at z =
        // -10, so 0.45 gives 10 * (1 - 0.9) = 1.
        SVertex v{buffer[i] - 10.0, buffer[i + 1] - 10.0, 10.0 * (1.0 - 2.0 * buffer[i + 2]), buffer[i + 6],
                  buffer[i + 3], buffer[i + 4], buffer[i + 5]};
        i += 7;
        return v;
    };
    for (GLint i = 0; i < used;)
    {
        const GLint token = GLint(buffer[i++]);
        // The reset token marks a segment that restarts the stipple pattern; its data is the same
        // two vertices.
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
        {
            // Read in a statement of its own because the order in which call arguments are
            // evaluated is not fixed; two vertex(i) calls in one argument list could swap the
            // ends.
            const SVertex a = vertex(i);
            result.lines.emplace_back(a, vertex(i));
        }
        else if (token == GL_POLYGON_TOKEN)
        {
            const GLint count = GLint(buffer[i++]);
            std::vector<SVertex> polygon;
            for (GLint k = 0; k < count; ++k)
                polygon.push_back(vertex(i));
            result.polygons.push_back(polygon);
        }
        else if (token == GL_POINT_TOKEN)
        {
            // The point is not kept, but its floats must be stepped over or the next token would
            // be read from them.
            vertex(i);
        }
        else
        {
            // The length of an unknown entry is not known, so parsing cannot go on from here.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return result;
}

class ThreeDObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake device contexts must be in place before the GL context is made on them.
        Velmo::Win32::SetGLDeviceContexts(&dcs);
        gl = std::make_unique<Velmo::Test::CCurrentGLContext>(dcs, 20, 20);
        // A skip here keeps the test body from running, but TearDown still runs.
        if (!gl->Ok())
            GTEST_SKIP() << Velmo::Win32::GetOpenGLUnavailableReason();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the GL context goes while its device contexts are still
        // installed.
        gl.reset();
        Velmo::Win32::SetGLDeviceContexts(nullptr);
    }

    Velmo::Test::CFakeDeviceContexts dcs;
    std::unique_ptr<Velmo::Test::CCurrentGLContext> gl;
};

TEST(ThreeDObjectTreeTest, ChangesClimbTheVisibleTreeOnly)
{
    // Declared outside the block so that it outlives the tree, whose objects log their
    // destruction. The entries follow child order, with b first because it was inserted in front
    // of a.
    std::vector<std::string> log;
    {
        C3DCompositeObject root;
        CCounter changes(root.GetChangedEvent());
        // The tree takes ownership, so nothing here deletes the objects; the plain pointers stay
        // usable while root lives.
        auto* a = new CProbeObject("a", log);
        auto* b = new CProbeObject("b", log);
        root.AddChild(a, nullptr);
        root.AddChild(b, a); // before a
        EXPECT_EQ(2, changes.count);
        root.AddChild(a, nullptr); // already a child
        // Null and the root itself are refused without a notification; a root inside itself would
        // make a loop in the tree.
        root.AddChild(nullptr, nullptr);
        root.AddChild(&root, nullptr);
        EXPECT_EQ(2, changes.count);

        // Hiding repaints once; a hidden object's model changes stop there.
        b->SetVisible(false);
        EXPECT_EQ(3, changes.count);
        b->SetVisible(false);
        b->NotifyIfVisible();
        b->SetOpacity(0.3f);
        EXPECT_EQ(3, changes.count);
        a->NotifyIfVisible();
        EXPECT_EQ(4, changes.count);

        // Opacity is clamped; the same value again fires nothing.
        a->SetOpacity(1.7f);
        // 1.7 clamps to 1, which is the opacity it already had, so the count stays at 4.
        EXPECT_EQ(1.0f, a->GetOpacity());
        EXPECT_EQ(4, changes.count);
        // 0.5 makes the count 5 and -2, clamped to 0, makes it 6. NaN reads as 0, which is already
        // set, so it adds nothing.
        a->SetOpacity(0.5f);
        a->SetOpacity(-2.0f);
        EXPECT_EQ(0.0f, a->GetOpacity());
        a->SetOpacity(std::nanf(""));
        EXPECT_EQ(0.0f, a->GetOpacity());
        EXPECT_EQ(6, changes.count);

        // An invisible parent stops its children's changes too.
        auto* group = new C3DCompositeObject;
        auto* inner = new CProbeObject("inner", log);
        group->AddChild(inner, nullptr);
        root.AddChild(group, nullptr);
        group->SetVisible(false);
        // Taken after the hiding, which notifies by itself.
        const int before = changes.count;
        inner->NotifyIfVisible();
        EXPECT_EQ(before, changes.count);
    }
    // Deleting the root deletes the whole tree.
    EXPECT_EQ((std::vector<std::string>{"~b", "~a", "~inner"}), log);
}

TEST_F(ThreeDObjectsTest, DrawsChildrenInOrderUnderTheirPositions)
{
    std::vector<std::string> log;
    C3DCompositeObject root;
    const float shift[3] = {2, 0, 0};
    root.SetPosition(shift);
    auto* a = new CProbeObject("a", log);
    auto* b = new CProbeObject("b", log);
    auto* hidden = new CProbeObject("hidden", log);
    const float more[3] = {3, 0, 0};
    b->SetPosition(more);
    root.AddChild(a, nullptr);
    root.AddChild(b, nullptr);
    root.AddChild(hidden, a);
    hidden->SetVisible(false);
    auto* grandchild = new CProbeObject("c", log);
    b->AddChild(grandchild, nullptr);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    root.Draw();
    // The root's 2 applies to a, b adds its own 3 to make 5, and c inherits that from b. An object
    // draws its own content before its children. The hidden one stands first in the order and logs
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"a@2", "b@5", "c@5"}), log);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(0.0f, modelview[12]); // restored
}

// Collects the x values, in hundredths, of the lines that start at the given y and z and run
// upwards at constant x. Rounding and the set absorb float noise and repeats, so 0.1 becomes 10.
// The 0.5 margin drops lines that do not climb in y.
std::set<long> RoundedXs(const SFeedback& feedback, double y, double z)
{
    std::set<long> xs;
    for (const auto& [a, b] : feedback.lines)
        if (std::abs(a.x - b.x) < 1e-3 && std::abs(a.y - y) < 1e-3 && std::abs(a.z - z) < 1e-3 && b.y > a.y + 0.5)
            xs.insert(std::lround(a.x * 100));
    return xs;
}

TEST_F(ThreeDObjectsTest, GridLinesSitAtWholeSpacingsFromTheOrigin)
{
    // Axes 0..1 with origin 0 and no step count: 11 lines per direction, two segments each.
    C3DGrid grid(new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0));
    grid.SetOpacity(0.5f);
    SFeedback drawn = Capture([&] { grid.Draw(); });
    // 3 directions x 11 lines x 2 segments.
    EXPECT_EQ(66u, drawn.lines.size());
    const std::set<long> tenths{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    EXPECT_EQ(tenths, RoundedXs(drawn, 0, 0)); // (t, s_y, o_z)-(t, e_y, o_z)
    EXPECT_NEAR(0.5, drawn.lines[0].first.alpha, 1e-6);

    // An origin in the middle puts lines on both sides of it, the origin line once.
    auto* centred = new CFakeAxis(-1, 0, 0, 1, 0.5);
    C3DGrid middle(centred, new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0));
    drawn = Capture([&] { middle.Draw(); });
    EXPECT_EQ(tenths, RoundedXs(drawn, 0, 0));
    EXPECT_EQ(66u, drawn.lines.size());

    // The axis's position count sets the spacing (5 positions: quarters); one step draws nothing.
    C3DGrid quarters(new CFakeAxis(5, 5, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0));
    drawn = Capture([&] { quarters.Draw(); });
    EXPECT_EQ((std::set<long>{0, 25, 50, 75, 100}), RoundedXs(drawn, 0, 0));
    C3DGrid single(new CFakeAxis(1, 1, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0));
    // A single step on x alone empties the whole grid, although y and z could still be divided.
    EXPECT_TRUE(Capture([&] { single.Draw(); }).lines.empty());

    // A spacing too fine to draw is bounded, not a hang.
    C3DGrid fine(new CFakeAxis(-1, 1e12, 0, 1, 0.5), new CFakeAxis(-1, 0, 0, 1, 0), new CFakeAxis(-1, 0, 0, 1, 0));
    drawn = Capture([&] { fine.Draw(); });
    // The 44 are the y and z lines, 2 x 11 x 2 segments. The x share allows the maximum on each
    // side of the centred origin, again with two segments a line.
    EXPECT_LE(drawn.lines.size(), size_t(2 * 2 * C3DGrid::MaxLinesPerDirection + 44));

    // An axis change repaints.
    CCounter changes(middle.GetChangedEvent());
    centred->changed.Notify();
    EXPECT_EQ(1, changes.count);
}

TEST_F(ThreeDObjectsTest, CurvePairDrawsAPathAndItsRibbon)
{
    auto* xCurve = new CFakeCurve([](double a) { return a * 0.5; }, 0.1);
    auto* yCurve = new CFakeCurve([](double b) { return 1.0 - b; }, 0.2);
    C3DXYZCurves curves(xCurve, yCurve);
    curves.SetColor(CColor(255, 0, 0));
    curves.SetPositionsCount(2);

    const SFeedback drawn = Capture([&] { curves.Draw(); });
    ASSERT_EQ(1u, drawn.lines.size());
    const auto& [p0, p1] = drawn.lines[0];
    // Both curves are evaluated at a shared position that becomes z: 0 gives (0, 1, 0) and 1 gives
    // (0.5, 0, 1).
    EXPECT_NEAR(0.0, p0.x, 1e-4);
    EXPECT_NEAR(1.0, p0.y, 1e-4);
    EXPECT_NEAR(0.0, p0.z, 1e-4);
    EXPECT_NEAR(0.5, p1.x, 1e-4);
    EXPECT_NEAR(0.0, p1.y, 1e-4);
    EXPECT_NEAR(1.0, p1.z, 1e-4);
    // One quad (the driver may hand it back as one polygon or split), at half the opacity, with
    // two corners on the value axes' origin line.
    ASSERT_FALSE(drawn.polygons.empty());
    std::set<std::pair<long, long>> corners;
    for (const auto& polygon : drawn.polygons)
        for (const SVertex& v : polygon)
        {
            corners.insert({std::lround(v.x * 10), std::lround(v.z * 10)});
            EXPECT_NEAR(0.5, v.alpha, 1e-6);
        }
    // Pairs of x and z in tenths. At z = 0 the ribbon joins the path's x = 0 to the x curve's
    // origin 0.1, and at z = 1 it joins 0.5 to 0.1. A set ignores the corner order and the corners
    // repeated when the quad is split.
    EXPECT_EQ((std::set<std::pair<long, long>>{{1, 0}, {0, 0}, {5, 10}, {1, 10}}), corners);

    // Fewer than two positions draw nothing; changes of either curve and of the settings notify.
    CCounter changes(curves.GetChangedEvent());
    curves.SetPositionsCount(1);
    EXPECT_TRUE(Capture([&] { curves.Draw(); }).lines.empty());
    // The same count and the same colour again fire nothing, so only the change from 2 to 1 is
    // counted.
    curves.SetPositionsCount(1);
    curves.SetColor(CColor(255, 0, 0));
    EXPECT_EQ(1, changes.count);
    yCurve->changed.Notify();
    EXPECT_EQ(2, changes.count);
}

TEST_F(ThreeDObjectsTest, ColourSurfaceSamplesItsAxesIntoColouredQuads)
{
    // Axes without a step count: 128 samples each, 127 x 127 quads.
    auto* surface = new CFakeSurface(-1, [](double x, double y) { return x * y; });
    C3DColorSurface colours(surface);
    const SFeedback dense = Capture([&] { colours.Draw(); });
    size_t vertices = 0;
    for (const auto& polygon : dense.polygons)
        vertices += polygon.size();
    // Four vertices a quad when the driver returns quads whole, six when it splits each into two
    // triangles.
    EXPECT_TRUE(vertices == 127u * 127u * 4u || vertices == 127u * 127u * 6u) << vertices;

    // A value of 1.4 stands out of the unit box in the high colour.
    auto* high = new CFakeSurface(2, [](double, double) { return 1.4; });
    C3DColorSurface raised(high);
    raised.SetHighColor(CColor(255, 0, 0));
    raised.SetOpacity(0.75f);
    SFeedback drawn = Capture([&] { raised.Draw(); });
    ASSERT_FALSE(drawn.polygons.empty());
    for (const auto& polygon : drawn.polygons)
        for (const SVertex& v : polygon)
        {
            // The height keeps the full 1.4, while the colour stops at the high end of the
            // gradient.
            EXPECT_NEAR(1.4, v.z, 1e-4);
            EXPECT_NEAR(1.0, v.red, 1e-6);
            EXPECT_NEAR(0.0, v.green + v.blue, 1e-6);
            EXPECT_NEAR(0.75, v.alpha, 1e-6);
        }

    // Values between take the gradient's colour: black to white through grey.
    auto* ramp = new CFakeSurface(2, [](double x, double) { return x * 0.5; });
    C3DColorSurface grey(ramp);
    drawn = Capture([&] { grey.Draw(); });
    // Guards against an empty pass: without it the colour checks could be skipped because no
    // vertex lies at 0.5.
    bool sawMiddle = false;
    for (const auto& polygon : drawn.polygons)
        for (const SVertex& v : polygon)
            if (std::abs(v.z - 0.5) < 1e-4)
            {
                sawMiddle = true;
                EXPECT_NEAR(0.5, v.red, 1e-3);
                EXPECT_NEAR(0.5, v.blue, 1e-3);
            }
    EXPECT_TRUE(sawMiddle);

    // Draw style 1 is a wireframe, and the fill mode is back afterwards.
    grey.SetDrawStyle(1);
    drawn = Capture([&] { grey.Draw(); });
    // In line polygon mode the feedback buffer receives line entries in place of polygons.
    EXPECT_TRUE(drawn.polygons.empty());
    EXPECT_FALSE(drawn.lines.empty());
    // GL returns two values for this query, one for front and one for back faces, so the array
    // needs both places.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_FILL, modes[0]);

    // One sample along an axis draws nothing; colour changes notify only while visible.
    C3DColorSurface thin(new CFakeSurface(1, [](double, double) { return 0.5; }));
    EXPECT_TRUE(Capture([&] { thin.Draw(); }).polygons.empty());
    CCounter changes(grey.GetChangedEvent());
    grey.SetLowColor(CColor(0, 0, 255));
    grey.SetLowColor(CColor(0, 0, 255));
    ramp->changed.Notify();
    // The first blue counts, the repeated one does not, and the surface's own change makes two.
    EXPECT_EQ(2, changes.count);
    grey.SetVisible(false);
    grey.SetHighColor(CColor(0, 255, 0));
    ramp->changed.Notify();
    // Only the hiding adds to the count; the colour and surface changes after it stay silent.
    EXPECT_EQ(3, changes.count);
}

// Fits the plain function pointer DrawTransformedView takes. The pointer passed along with it must
// be a C3DGrid*, since the cast is unchecked.
void DrawGridContent(void* grid)
{
    static_cast<C3DGrid*>(grid)->Draw();
}

TEST_F(ThreeDObjectsTest, AGridInThePerspectiveViewReachesThePixels)
{
    // Axes centred on zero put the middle of the grid at the model origin, and the translation of
    // -2 then moves it in front of the eye.
    C3DGrid grid(new CFakeAxis(-1, 0, -0.5, 0.5, 0), new CFakeAxis(-1, 0, -0.5, 0.5, 0),
                 new CFakeAxis(-1, 0, -0.5, 0.5, 0));
    Velmo::GUI::OpenGL::SetUpPerspectiveView(20, 20);
    const float translation[3] = {0, 0, -2};
    const float rotation[3] = {0.3f, 0.4f, 0};
    const float scale[3] = {1, 1, 1};
    Velmo::GUI::OpenGL::DrawTransformedView(translation, rotation, scale, &DrawGridContent, &grid);
    // The pixels are read only after the frame has been presented to the fake device context.
    ASSERT_TRUE(gl->Present());
    int lit = 0;
    // The mask drops the top byte, so only the three colour bytes decide whether a pixel is lit.
    for (uint32_t pixel : dcs.targets[gl->dc].pixels)
        lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(lit, 10);
    // 400 is every pixel of the 20 x 20 frame.
    EXPECT_LT(lit, 400); // lines, not a filled frame
}

} // namespace

} // namespace ThreeDObjectsTestLocal
