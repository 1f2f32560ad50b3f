// The ruler: where its labels go (order, steps, margins, centring, both orientations), how
// many a parameter without steps gets, and its redraws.
#include "Velmo/GUIWidgets/RulerGraphics.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

#include "../../Graphics/RecordingDrawSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIRuler;
using DataModel::Objects::CParamInfo;

namespace
{
// One drawn label. The position is in the ruler's coordinates, so it already contains the margin
// and any centring shift.
struct SLabel
{
    double x, y;
    std::string text;
};

// Where each label was drawn: the ruler's own translation when the label drawer saves the
// surface state, and the text it then writes.
std::vector<SLabel> Labels(const Tests::CRecordingDrawSurface& surface)
{
    std::vector<SLabel> labels;
    // Positions to return to, one for each open SaveState. Depth 1 is inside the ruler's own
    // state, depth 2 inside a label's.
    std::vector<std::pair<double, double>> stack;
    double x = 0, y = 0;
    for (const std::string& call : surface.calls)
    {
        if (call == "SaveState()")
        {
            // A state saved at depth 1 belongs to a label, and x and y are then where it starts.
            // The ruler's outer SaveState comes at depth 0 and adds no label.
            if (stack.size() == 1)
                labels.push_back({x, y, ""});
            stack.emplace_back(x, y);
        }
        else if (call == "RestoreState()" && !stack.empty())
        {
            x = stack.back().first;
            y = stack.back().second;
            stack.pop_back();
        }
        else if (call.rfind("Translate(", 0) == 0 && stack.size() == 1)
        {
            // Translations add up, as they do on a surface. "Translate(" has 10 characters, so
            // parsing starts at the first number, and end + 1 skips the separator before the
            // second. Those made deeper, inside a label, are left out.
            char* end = nullptr;
            x += std::strtod(call.c_str() + 10, &end);
            y += std::strtod(end + 1, nullptr);
        }
        else if (call.rfind("WriteText(", 0) == 0 && !labels.empty() && labels.back().text.empty())
            labels.back().text = call.substr(10, call.size() - 11);
    }
    return labels;
}

// Reduces the labels to their coordinate along the ruler, in drawing order, so that one comparison
// checks both positions and order.
std::vector<double> Along(const std::vector<SLabel>& labels, bool vertical)
{
    std::vector<double> at;
    for (const SLabel& l : labels)
        at.push_back(vertical ? l.y : l.x);
    return at;
}

// A ruler on a stepped parameter with values 0 to positions - 1. The default is given as a
// fraction of the range: 3 positions and 0.5 make a default of 1 in 0..2.
struct CRulerFixture
{
    CRulerFixture(int positions, double defaultPosition, int width, int height)
        : info(1, 0, positions - 1, defaultPosition * (positions - 1)), ruler(&info)
    {
        ruler.GetConfig().SetPositionsCount(positions);
        // Without centring a recorded position is the tick itself, so the expected numbers do not
        // depend on the font.
        ruler.GetRulerGraphics().SetCentred(false);
        ruler.GetRulerGraphics().SetSize(C2DSize(width, height));
    }
    std::vector<SLabel> Draw()
    {
        // A fixture may draw more than once, and labels of an earlier pass would otherwise be
        // returned again.
        surface.calls.clear();
        ruler.GetRulerGraphics().Draw(surface);
        return Labels(surface);
    }
    // Declared before the ruler, which is given its address, so it is constructed first and
    // destroyed last.
    CParamInfo info;
    CGUIRuler ruler;
    Tests::CRecordingDrawSurface surface;
};
} // namespace

TEST(Ruler, LabelsStartAtTheDefaultThenStepUpAndDownLikeTheGridLines)
{
    // Five positions have four gaps over 101 - 1 = 100 pixels, so the ticks are 25 apart and the
    // last one falls on the last pixel column.
    CRulerFixture f(5, 0.0, 101, 12);
    auto labels = f.Draw();
    EXPECT_EQ(Along(labels, false), (std::vector<double>{0, 25, 50, 75, 100}));
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0].text, "0");
    EXPECT_EQ(labels[4].text, "4");

    // The default is the middle of three values: its label comes first at 50, then the step up at
    // 100, then the step down at 0.
    CRulerFixture mid(3, 0.5, 101, 12);
    labels = mid.Draw();
    EXPECT_EQ(Along(labels, false), (std::vector<double>{50, 100, 0}));

    // Centred: each label starts half its width before its tick.
    mid.ruler.GetRulerGraphics().SetCentred(true);
    labels = mid.Draw();
    const int half = mid.ruler.GetRulerGraphics().GetLabelDrawer().GetSize().width / 2;
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].x, 50 - half);
}

TEST(Ruler, VerticalLabelsKeepTheMarginAtBothEnds)
{
    // The lowest value is at the bottom, at 101 - 10 = 91. The remaining length of 101 - 20 - 1 =
    // 80 makes four steps of 20, which end at 11.
    CRulerFixture f(5, 0.0, 30, 101);
    f.ruler.GetRulerGraphics().SetOrientation(1);
    f.ruler.GetRulerGraphics().SetMargin(10);
    const auto labels = f.Draw();
    EXPECT_EQ(Along(labels, true), (std::vector<double>{91, 71, 51, 31, 11}));
}

TEST(Ruler, AParameterWithoutStepsGetsLabelsByTheirSpacingAndNoParameterNone)
{
    CParamInfo info(2, 0, 1, 0);
    for (int orientation : {0, 1})
    {
        CGUIRuler ruler(&info);
        ruler.GetRulerGraphics().SetOrientation(orientation);
        // The long side is 800 in both orientations, so one upper bound serves for both.
        ruler.GetRulerGraphics().SetSize(orientation ? C2DSize(40, 800) : C2DSize(800, 16));
        Tests::CRecordingDrawSurface surface;
        ruler.GetRulerGraphics().Draw(surface);
        const size_t count = Labels(surface).size();
        EXPECT_GE(count, 2u);
        // A length with n whole gaps has room for n + 1 labels, hence the + 1.
        EXPECT_LE(count, 800u / DataModel::GUIWidgets::CGUIRulerGraphics::kContinuousLabelSpacing + 1) << "orientation " << orientation;
    }

    // Without a parameter the surface must receive no call at all, not even a saved state.
    CGUIRuler unbound;
    unbound.GetRulerGraphics().SetSize(C2DSize(100, 10));
    Tests::CRecordingDrawSurface surface;
    unbound.GetRulerGraphics().Draw(surface);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_FALSE(unbound.IsMouseSensitive());
}

TEST(Ruler, RedrawsWhenItsConfigurationOrLookChanges)
{
    CRulerFixture f(5, 0.0, 101, 12);
    struct CCount : Core::TIArgCommand<const Core::C2DRectangle&>
    {
        int n = 0;
        void Execute(const Core::C2DRectangle&) override { ++n; }
    } redraws;
    f.ruler.GetRulerGraphics().GetRedrawEvent().AddListener(redraws);
    f.ruler.GetConfig().SetZoom(2.0);
    // A zoom may ask for more than one redraw, so its count becomes the baseline for the exact
    // checks below.
    EXPECT_GE(redraws.n, 1);
    const int afterZoom = redraws.n;
    // Neither setter changes anything here: the margin is already 0 and the colour is the one just
    // read back. Neither may cause a redraw.
    f.ruler.GetRulerGraphics().SetMargin(0);
    f.ruler.GetRulerGraphics().SetTextColor(f.ruler.GetRulerGraphics().GetLabelDrawer().GetTextColor());
    EXPECT_EQ(redraws.n, afterZoom);
    f.ruler.GetRulerGraphics().SetTextColor(Core::CColor(1, 2, 3));
    EXPECT_EQ(redraws.n, afterZoom + 1);
    // The listener is destroyed before the fixture, so it is removed while both still exist.
    f.ruler.GetRulerGraphics().GetRedrawEvent().RemoveListener(redraws);
}
