/*
 * Tests font descriptions, fonts that own their handle and fonts that share handles through a
 * manager. A description raises a change event, and a font reacts to a changed description by
 * making a new handle on the next GetHFONT call, not at once. The tests therefore change a
 * description, look at the old handle, request the handle again and look once more. Whether a
 * handle was deleted is judged by asking for its object type.
 */
#include "Velmo/Core/Command.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/FontManager.h"
#include "Velmo/Graphics/SharedFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FontTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;

namespace
{
// Counts how often the event it listens to is raised.
struct Counter : Core::ICommand
{
    int count = 0;
    void Execute() override { ++count; }
};

bool IsLiveFont(Win32::HFONT font)
{
    return Win32::GetObjectType(font) == Win32::OBJ_FONT;
}

// The height is a character height, which excludes the internal leading; tests that want a cell
// height set it again afterwards.
CFontDescription Described(const char* face, int height, int weight = 400)
{
    CFontDescription description;
    description.SetFaceName(face);
    description.SetHeight(height, kFontHeightCharacter);
    description.SetWeight(weight);
    return description;
}
} // namespace

TEST(FontDescriptionTest, OnlyRealChangesNotify)
{
    CFontDescription description;
    Counter counter;
    description.GetChangeEvent().AddListener(counter);
    // These four calls repeat the values a new description already has, so none of them may raise
    // the event.
    description.SetWeight(400);
    description.SetQuality(1);
    description.SetFaceName("");
    description.SetHeight(0, kFontHeightCharacter);
    EXPECT_EQ(counter.count, 0);
    description.SetHeight(0, kFontHeightCell); // same height, other mode
    EXPECT_EQ(counter.count, 1);
    description.SetItalic(true);
    description.SetFaceName("DejaVu Sans");
    EXPECT_EQ(counter.count, 3);

    // Differs from the description above in face, height, height mode, weight, italic and
    // underline, so an event per field would push the count well past 4.
    CFontDescription other = Described("DejaVu Serif", 20, 700);
    other.SetUnderline(true);
    description.Assign(static_cast<const IFontDescription&>(other));
    EXPECT_EQ(counter.count, 4); // several fields, one event
    description.Assign(static_cast<const IFontDescription&>(other));
    EXPECT_EQ(counter.count, 4);
    EXPECT_TRUE(FontDescriptionEquals(description, other));
    // The counter is declared after the description and so destroyed before it; it leaves the
    // event while both still exist.
    description.GetChangeEvent().RemoveListener(counter);

    // Face names that differ only in case count as different descriptions.
    EXPECT_FALSE(FontDescriptionEquals(Described("dejavu sans", 12), Described("DejaVu Sans", 12)));
    // The height 1 and weight 400 leave no trace in the result, so descriptions with the same face
    // can share a hash and equality has to tell them apart.
    EXPECT_EQ(FontDescriptionHash(Described("a", 1)), 0xaf63dc4c8601ec8cull); // FNV-1a of "a"
}

TEST(FontTest, LongFaceNamesAreCutAtWholeCharacters)
{
    struct Case
    {
        std::string face;
        std::u16string expected;
    };
    const std::string e3 = "\xE2\x82\xAC";         // U+20AC, 3 bytes, 1 unit
    const std::string f4 = "\xF0\x9D\x84\x9E";     // U+1D11E, 4 bytes, 2 units
    // The limit is 31 bytes of UTF-8, not 31 UTF-16 units. In the second case 28 + 3 bytes fill it
    // exactly and the "b" is dropped.
    const Case cases[] = {
        // 30 ASCII bytes and a 3-byte character: the character does not fit 31 bytes.
        {std::string(30, 'a') + e3, std::u16string(30, u'a')},
        {std::string(28, 'a') + e3 + "b", std::u16string(28, u'a') + u"\u20AC"},
        // 26 + 4 bytes fit; the next 4-byte character would end at byte 34.
        {std::string(26, 'a') + f4 + f4, std::u16string(26, u'a') + u"\U0001D11E"},
    };
    for (const Case& c : cases)
    {
        CFont font(Described(c.face.c_str(), 0));
        Win32::LOGFONTW logFont{};
        ASSERT_EQ(Win32::GetObjectW(font.GetHFONT(), sizeof logFont, &logFont), int(sizeof logFont));
        EXPECT_EQ(std::u16string(logFont.lfFaceName), c.expected) << c.face;
    }
}

TEST(FontTest, HandlesFollowTheDescription)
{
    const std::string longName(40, 'x');
    // The 40 letters are cut to 31, which leaves room for the terminator in the 32 units of
    // lfFaceName.
    CFont font(Described(longName.c_str(), 0));
    Win32::HFONT handle = font.GetHFONT();
    ASSERT_NE(handle, nullptr);
    Win32::LOGFONTW logFont{};
    ASSERT_EQ(Win32::GetObjectW(handle, sizeof logFont, &logFont), int(sizeof logFont));
    EXPECT_EQ(std::u16string(logFont.lfFaceName), std::u16string(31, u'x'));
    EXPECT_EQ(logFont.lfHeight, 0);
    EXPECT_EQ(logFont.lfQuality, Win32::ANTIALIASED_QUALITY);
    // With an unchanged description the handle is kept, not made anew for each request.
    EXPECT_EQ(font.GetHFONT(), handle);
    font.GetDescription().SetWeight(700);
    EXPECT_TRUE(IsLiveFont(handle)); // rebuilt on the next request, which deletes the old one
    EXPECT_NE(font.GetHFONT(), nullptr);
    EXPECT_FALSE(IsLiveFont(handle));

    // A font made from a handle keeps exactly that handle until its description changes.
    Win32::HFONT given = CreateFontFromDescription(Described("DejaVu Sans", 13));
    CFont fromHandle(given);
    EXPECT_EQ(fromHandle.GetHFONT(), given);
    EXPECT_EQ(fromHandle.GetDescription().GetHeight(), 13);
    EXPECT_EQ(fromHandle.GetDescription().GetHeightMode(), kFontHeightCharacter);
    // The clone has an equal description but a handle of its own, so each font can delete its
    // handle without affecting the other.
    std::unique_ptr<IFont> clone(fromHandle.Clone());
    EXPECT_NE(clone->GetHFONT(), given);
    EXPECT_TRUE(FontDescriptionEquals(clone->GetDescription(), fromHandle.GetDescription()));
    // Detach hands the handle over to the caller, who must delete it. The font then reports null
    // instead of building a new one from its description.
    Win32::HFONT detached = fromHandle.Detach();
    EXPECT_EQ(detached, given);
    EXPECT_EQ(fromHandle.GetHFONT(), nullptr);
    EXPECT_TRUE(Win32::DeleteObject(detached));
}

TEST(FontTest, CharacterHeights)
{
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    CFont em(Described("DejaVu Sans", 13));
    EXPECT_EQ(em.GetCharacterHeight(dc), 13.0);
    CFontDescription cell = Described("DejaVu Sans", 16);
    cell.SetHeight(16, kFontHeightCell);
    CFont cellFont(cell);
    // The metrics describe whichever font is selected, so the cell font goes in for the query and
    // comes out again before it is destroyed.
    Win32::HGDIOBJ old = Win32::SelectObject(dc, cellFont.GetHFONT());
    Win32::TEXTMETRICW metrics{};
    ASSERT_TRUE(Win32::GetTextMetricsW(dc, &metrics));
    Win32::SelectObject(dc, old);
    EXPECT_EQ(cellFont.GetCharacterHeight(dc), 16.0 - metrics.tmInternalLeading);
    // Makes the check above meaningful: with no internal leading, cell height and character height
    // would be the same number.
    EXPECT_GT(metrics.tmInternalLeading, 0);
    EXPECT_EQ(GetFontCharacterHeight(nullptr, dc), 0.0);
    CFont systemSize(Described("DejaVu Sans", 0));
    EXPECT_GT(systemSize.GetCharacterHeight(dc), 8.0); // the default size, not 0
    Win32::DeleteDC(dc);
}

TEST(FontManagerTest, EqualDescriptionsShareOneHandle)
{
    CFontManager manager;
    // Two of the fonts are on the heap so that the test can end them at chosen moments. The
    // manager is declared first and so outlives every font that uses it.
    auto* first = new CSharedFont(&manager, Described("DejaVu Sans", 11));
    auto* second = new CSharedFont(&manager, Described("DejaVu Sans", 11));
    CSharedFont third(&manager, Described("DejaVu Sans", 11, 700));
    Win32::HFONT handle = first->GetHFONT();
    EXPECT_EQ(second->GetHFONT(), handle);
    EXPECT_NE(third.GetHFONT(), handle);

    // Changing one gives its share back and takes the new description's.
    second->GetDescription().SetWeight(700);
    EXPECT_EQ(second->GetHFONT(), third.GetHFONT());
    EXPECT_TRUE(IsLiveFont(handle));
    // The second font has moved to the bold handle, so this was the last user of the regular one
    // and the handle goes with it.
    delete first;
    EXPECT_FALSE(IsLiveFont(handle));
    Win32::HFONT bold = third.GetHFONT();
    // The third font still uses the bold handle, which therefore has to survive this.
    delete second;
    EXPECT_EQ(third.GetHFONT(), bold);
    EXPECT_TRUE(IsLiveFont(bold));

    // Unlike the clone of a CFont, the clone of a shared font gets the same handle, since its
    // description is equal.
    std::unique_ptr<IFont> clone(third.Clone());
    EXPECT_EQ(clone->GetHFONT(), bold);
}

TEST(FontManagerTest, DefaultFontIsOneObject)
{
    IFont& font = CSharedFont::GetDefaultFont();
    EXPECT_EQ(&CSharedFont::GetDefaultFont(), &font);
    EXPECT_EQ(&CSharedFont::GetDefaultFontDescription(), &font.GetDescription());
    EXPECT_NE(font.GetHFONT(), nullptr);
    EXPECT_STRNE(font.GetDescription().GetFaceName(), "");
}

} // namespace FontTestLocal
