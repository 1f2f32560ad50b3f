/*
 * Builds small models from text and checks how link and connection elements carry values between
 * params and strings. Each test lets the shared fixture parse the whole body, then looks objects
 * up by id, changes a source and reads the target at once. The ids a link names are resolved after
 * the elements are read, so a link may stand before its params. Options of a link, such as its
 * switch and its mode, are reached as params named after the link's id. Elements that can't be
 * linked add errors to the log without undoing the good links.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

using SLinkModel = Tests::SModelFromText;

// Both ends are declared after the link, and b has no default of its own, so the 0.25 read from it
// can only have come from a.
TEST(LinkTags, ParamLinkNamesALaterParamAndCopiesAtOnce)
{
    SLinkModel m("<PARAM_LINK from='a' to='b'/><PARAM id='a' max='1' default='0.25'/><PARAM id='b' max='1'/>");
    EXPECT_TRUE(m.ok) << m.Errors();
    ASSERT_TRUE(m.Param("a") && m.Param("b"));
    EXPECT_DOUBLE_EQ(m.Param("b")->GetValue(), 0.25);
    m.Param("a")->SetValue(0.75);
    EXPECT_DOUBLE_EQ(m.Param("b")->GetValue(), 0.75);
}

// With trigger_condition='modify' the copy made at build time is left out: b stays at 0 while a
// already holds 0.25, and takes over 0.5 once a is set.
TEST(LinkTags, TriggerOnModifyWaitsForTheNextChange)
{
    SLinkModel m("<PARAM id='a' max='1' default='0.25'/><PARAM id='b' max='1'/>"
                 "<PARAM_LINK from='a' to='b' trigger_condition='modify'/>");
    EXPECT_TRUE(m.ok) << m.Errors();
    EXPECT_EQ(m.Param("b")->GetValue(), 0);
    m.Param("a")->SetValue(0.5);
    EXPECT_DOUBLE_EQ(m.Param("b")->GetValue(), 0.5);
}

// Two links write to u. The string link is disabled, so at first only the param's text arrives,
// where {value} is replaced by 3.0.
TEST(LinkTags, StringLinksAndDisabledLinks)
{
    SLinkModel m("<STRING id='s' default='hello'/><STRING id='t'/><STRING id='u'/>"
                 "<STRING_LINK from='s' to='t'/><STRING_LINK id='off' from='s' to='u' enabled='0'/>"
                 "<PARAM id='p' max='10' default='3'/><PARAM_TO_STRING_LINK from='p' to='u' content='v={value}'/>");
    EXPECT_TRUE(m.ok) << m.Errors();
    EXPECT_STREQ(m.String("t")->GetValue(), "hello");
    EXPECT_STREQ(m.String("u")->GetValue(), "v=3.0");
    // The disabled link's switch is a derived param.
    auto* enabled = m.Param("off.enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->GetValue(), 0);
    // Enabling the link copies at once: s isn't touched here, yet u changes from "v=3.0" to
    // "hello".
    enabled->SetValue(1);
    EXPECT_STREQ(m.String("u")->GetValue(), "hello");
}

// mode='diff' reads back as 1, while the connection without a mode attribute gets 0. The attribute
// mode.name names the derived param, not the link.
TEST(LinkTags, ModeParamsFollowTheLink)
{
    SLinkModel m("<PARAM id='a' max='1'/><PARAM id='b' max='1'/>"
                 "<PARAM_LINK id='l' from='a' to='b' mode='diff' mode.name='Relative'/>"
                 "<PARAM_CONNECTION id='c' id1='a' id2='b'/>");
    EXPECT_TRUE(m.ok) << m.Errors();
    auto* mode = m.Param("l.mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetValue(), 1);
    EXPECT_STREQ(mode->GetInfo().GetName(), "Relative");
    ASSERT_NE(m.Param("c.mode"), nullptr);
    EXPECT_EQ(m.Param("c.mode")->GetValue(), 0);
}

TEST(LinkTags, BrokenLinksReportAndTheOthersAreMade)
{
    // The last row expects two errors, since both ends are looked up even when the first has
    // failed.
    const std::pair<const char*, const char*> cases[] = {
        {"<PARAM_LINK from='a'/>", "PARAM_LINK: invalid link, missing to attribute."},
        {"<PARAM_CONNECTION id2='a'/>", "PARAM_CONNECTION: invalid connection, missing id1 attribute."},
        {"<PARAM_LINK from='a' to='nope'/>", "nope: Unknown identifier (object does not exist)."},
        {"<PARAM_LINK from='s' to='a'/>", "s: Unknown read only parameter identifier (wrong object type)."},
        {"<PARAM_LINK from='a' to='b' formula='x*('/>", "Cannot create curve for link, invalid formula."},
        {"<CURVE_LINK from='a' to='b'/>",
         "a: Unknown read only curve identifier (wrong object type). | b: Unknown curve identifier (wrong object "
         "type)."},
    };
    for (const auto& [element, error] : cases)
    {
        // The good link from a to c comes before the broken element, so c shows whether the rest
        // of the model was still connected.
        SLinkModel m(std::string("<PARAM id='a' max='1' default='0.5'/><PARAM id='b' max='1'/>"
                                 "<PARAM id='c' max='1'/><STRING id='s'/><PARAM_LINK from='a' to='c'/>") +
                     element);
        EXPECT_FALSE(m.ok) << element;
        EXPECT_EQ(m.Errors(), std::string(error) + " | Fatal error: model parsing failed") << element;
        // c takes the 0.5 of a although the parse as a whole has failed.
        EXPECT_DOUBLE_EQ(m.Param("c")->GetValue(), 0.5) << element;
    }
}

// The links form the ring a, b, c, a, and a is also linked to itself. SetValue has to return,
// which it could not do if every arrival of the same value were relayed again.
TEST(LinkTags, CyclicLinksSettle)
{
    SLinkModel m("<PARAM id='a' max='1'/><PARAM id='b' max='1'/><PARAM id='c' max='1'/>"
                 "<PARAM_LINK from='a' to='b'/><PARAM_LINK from='b' to='c'/><PARAM_LINK from='c' to='a'/>"
                 "<PARAM_LINK from='a' to='a'/>");
    EXPECT_TRUE(m.ok) << m.Errors();
    m.Param("a")->SetValue(0.5);
    EXPECT_DOUBLE_EQ(m.Param("c")->GetValue(), 0.5);
}

} // namespace
