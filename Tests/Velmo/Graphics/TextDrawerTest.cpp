/*
 * Checks how CTextDrawer sizes, shortens, colours and draws a text that it takes from a changeable
 * source. CTextSource feeds the drawer and signals changes, and CRecordingDrawSurface logs the
 * calls made by Draw, so tests compare the written string or colour instead of pixels. Sizing
 * tests rely on real font measurement and therefore compare sizes with each other, while
 * shortening tests use the recording surface's fixed character width. The last test measures from
 * several threads at once.
 */
#include "Velmo/Graphics/TextDrawer.h"

#include "RecordingDrawSurface.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/DrawFont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace TextDrawerTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::CRecordingDrawSurface;

namespace
{

// Set changes the text and notifies, while isNull just switches what GetValue returns, so a test
// that sets it has to notify by itself.
class CTextSource : public Core::TIConstValue<const char*>
{
public:
    explicit CTextSource(const char* text) : text(text ? text : "") {}
    const char* GetValue() const override { return isNull ? nullptr : text.c_str(); }
    Core::IEventProvider& GetValueChangedEvent() override { return changed; }
    void Set(const char* value)
    {
        text = value;
        changed.Notify();
    }

    std::string text;
    bool isNull = false;
    Core::CEventProvider changed;
};

class CRedrawCounter : public Core::TIArgCommand<const Core::C2DRectangle&>
{
public:
    void Execute(const Core::C2DRectangle&) override { ++count; }
    int count = 0;
};

// What the drawer wrote, from the recording surface's calls.
std::string Written(const CRecordingDrawSurface& surface)
{
    const auto writes = surface.Calls("WriteText(");
    return writes.empty() ? "<none>" : writes.back().substr(10, writes.back().size() - 11);
}

// The size must be set before drawing, because the width is what the text is fitted to.
std::string DrawnText(CTextDrawer& drawer, int width)
{
    drawer.SetSize(Core::C2DSize(width, 20));
    CRecordingDrawSurface surface;
    drawer.Draw(surface);
    return Written(surface);
}

} // namespace

TEST(TextDrawer, FitsItsSizeToTheText)
{
    CTextSource source("Hello");
    CTextDrawer drawer(&source, true);
    const auto extents = CTextDrawer::MeasureText("Hello", nullptr, nullptr, 1.0);
    ASSERT_GT(extents.width, 0.0);
    // The drawer measures in its own font: the default font's clone.
    const Core::C2DSize size = drawer.GetSize();
    EXPECT_GT(size.width, 3);
    EXPECT_GT(size.height, 3);
    EXPECT_EQ(size, drawer.GetTextBoxSize());

    TextFormat turned = drawer.GetTextFormat();
    // A quarter turn swaps the fitted width and height.
    turned.angle = 90.0;
    drawer.SetTextFormat(turned);
    EXPECT_EQ(drawer.GetSize(), Core::C2DSize(size.height, size.width));

    // A text change invalidates and refits.
    CRedrawCounter redraws;
    drawer.GetRedrawEvent().AddListener(redraws);
    source.Set("Hello, world");
    drawer.GetRedrawEvent().RemoveListener(redraws);
    EXPECT_EQ(redraws.count, 1);
    // The text still runs vertically, so the longer string shows up in the height, compared here
    // with the unrotated width of the short one.
    EXPECT_GT(drawer.GetSize().height, size.width);

    // Without fitting the size stays.
    CTextDrawer fixed(&source, false);
    EXPECT_EQ(fixed.GetSize(), Core::C2DSize(0, 0));
    // The two flags are separate: width is fitted and height stays 0.
    fixed.SetAutoSize(true, false);
    EXPECT_GT(fixed.GetSize().width, 0);
    EXPECT_EQ(fixed.GetSize().height, 0);
}

TEST(TextDrawer, RotatedBoxesAndMargins)
{
    // The expected sizes agree with adding 3 to each side, turning the box and rounding. 20.4 + 3
    // = 23.4 gives 23 and 9.5 + 3 = 12.5 gives 13; at 45 degrees (23.4 + 12.5) * 0.7071 is about
    // 25.4, giving 25.
    const Geometry::Rectangle<double> extents{0, -8, 20.4, 9.5};
    TextFormat format;
    EXPECT_EQ(CTextDrawer::GetRotatedTextBoxSize(extents, format), Core::C2DSize(23, 13));
    format.angle = 90;
    EXPECT_EQ(CTextDrawer::GetRotatedTextBoxSize(extents, format), Core::C2DSize(13, 23));
    format.angle = 45;
    EXPECT_EQ(CTextDrawer::GetRotatedTextBoxSize(extents, format), Core::C2DSize(25, 25));
}

TEST(TextDrawer, ShortensByWholeCharacters)
{
    // The recording surface's font: 6 units per character.
    CTextSource source("abcdefghij");
    CTextDrawer drawer(&source, false);
    EXPECT_EQ(DrawnText(drawer, 100), "abcdefghij");
    drawer.SetFitMode(CTextDrawer::kFitEllipsis);
    EXPECT_EQ(DrawnText(drawer, 60), "abcdefghij");  // fits: unchanged
    // 30 units hold five characters, and the three dots take part of that, leaving two letters.
    EXPECT_EQ(DrawnText(drawer, 30), "ab...");
    drawer.SetFitMode(CTextDrawer::kFitTruncate);
    EXPECT_EQ(DrawnText(drawer, 30), "abcde");
    EXPECT_EQ(DrawnText(drawer, 0), "");

    // Multi-byte characters are never cut: cairo would blank the rest of the paint.
    source.Set("\xC3\xA4\xC3\xB6\xE2\x82\xAC\xF0\x9F\x8E\xB5x");
    // The text has five characters of 2, 2, 3, 4 and 1 bytes. Width 18 holds three of them and 24
    // holds four; with an ellipsis, 24 leaves room for one character and three dots.
    EXPECT_EQ(DrawnText(drawer, 18), "\xC3\xA4\xC3\xB6\xE2\x82\xAC");
    EXPECT_EQ(DrawnText(drawer, 24), "\xC3\xA4\xC3\xB6\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    drawer.SetFitMode(CTextDrawer::kFitEllipsis);
    EXPECT_EQ(DrawnText(drawer, 24), "\xC3\xA4...");

    // Abbreviation works on the whole text, one character shorter each round.
    source.Set("Frequency Band");
    drawer.SetFitMode(CTextDrawer::kFitAbbreviate);
    const std::string abbreviated = DrawnText(drawer, 60);
    // 60 units hold ten characters. How the words are abbreviated is left open apart from the
    // first letter.
    EXPECT_LE(abbreviated.size(), 10u);
    EXPECT_EQ(abbreviated[0], 'F');

    // The result is the number of bytes kept. A cut-off sequence such as E2 82 goes as one
    // character, and a stray continuation byte is dropped alone, leaving the a before it.
    struct Case
    {
        std::string text;
        size_t kept;
    } cases[] = {{"", 0}, {"a", 0}, {"ab", 1}, {"a\xC3\xA4", 1}, {"\xE2\x82\xAC", 0}, {"a\xF0\x9F\x8E\xB5", 1},
                 {"a\x80", 1}, {"\xC3", 0}, {"a\xE2\x82", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(DropLastUtf8Character(c.text), c.kept) << c.text;
}

TEST(TextDrawer, ColoursOpacityAndCase)
{
    CTextSource source("MiXed");
    CTextDrawer drawer(&source, false);
    drawer.SetSize(Core::C2DSize(100, 20));
    drawer.SetTextTransform(CTextDrawer::kTransformUpper);
    CRecordingDrawSurface upper;
    drawer.Draw(upper);
    EXPECT_EQ(Written(upper), "MIXED");
    drawer.SetTextTransform(CTextDrawer::kTransformLower);
    CRecordingDrawSurface lower;
    drawer.Draw(lower);
    EXPECT_EQ(Written(lower), "mixed");

    drawer.SetTextColor(Core::CColor(255, 0, 0));
    drawer.SetBackgroundColor(Core::CColor(0, 0, 255));
    EXPECT_FALSE(drawer.SetOpacity(0.5)); // opaque background: the caller applies it
    CRecordingDrawSurface opaque;
    drawer.Draw(opaque);
    // Colour components of 0 to 255 reach the surface as 0 to 1.
    EXPECT_TRUE(opaque.Has("SourceRGB(0, 0, 1)"));
    EXPECT_TRUE(opaque.Has("Paint()"));
    EXPECT_TRUE(opaque.Has("SourceRGB(1, 0, 0)"));
    EXPECT_FALSE(drawer.IsTransparent());

    drawer.SetTransparentBackground(true);
    // Without a background to blend, the drawer applies the opacity itself and returns true; it
    // then appears as the alpha of the text colour.
    EXPECT_TRUE(drawer.SetOpacity(0.5));
    CRecordingDrawSurface translucent;
    drawer.Draw(translucent);
    EXPECT_FALSE(translucent.Has("Paint()"));
    EXPECT_TRUE(translucent.Has("SourceRGBA(1, 0, 0, 0.5)"));
    EXPECT_TRUE(drawer.IsTransparent());
    // The point lies well outside the 100 by 20 size, so HitTest is not limited to the drawer's
    // bounds here.
    EXPECT_TRUE(drawer.HitTest(Core::C2DPoint(-5, 500)));

    // A null text draws as empty; top alignment puts the line box at the top.
    source.isNull = true;
    source.changed.Notify();
    TextFormat top = drawer.GetTextFormat();
    top.verticalAlignment = TextFormat::kAlignTop;
    drawer.SetTextFormat(top);
    drawer.SetTextTransform(CTextDrawer::kTransformNone);
    CRecordingDrawSurface empty;
    drawer.Draw(empty);
    EXPECT_EQ(Written(empty), "");
}

TEST(TextDrawer, ThreadsShareTheMeasuringSurface)
{
    // Measured before any thread starts, as the reference for exact comparison.
    const auto expected = CTextDrawer::MeasureText("Level 12", nullptr, nullptr, 1.0);
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
            {
                const auto e = CTextDrawer::MeasureText("Level 12", nullptr, nullptr, 1.0);
                if (e.width != expected.width || e.height != expected.height)
                    ++differing;
                // Thread 0 measures a different text with another last argument at rounds 0, 50,
                // 100 and 150, so state left on the shared surface would show up as a wrong
                // extent.
                if (t == 0 && i % 50 == 0)
                    CTextDrawer::MeasureText("other", nullptr, nullptr, 2.0);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads merely count mismatches; the total is read after all of them have been joined.
    EXPECT_EQ(differing.load(), 0);
}

} // namespace TextDrawerTestLocal
