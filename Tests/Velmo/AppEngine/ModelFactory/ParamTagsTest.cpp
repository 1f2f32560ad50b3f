/*
 * Builds models from param elements and their relatives and checks the descriptor, the value, the
 * text and the logged messages that result. A table covers how attributes become type, range and
 * default; the tests after it deal with clipping, enumerations that change at run time, errors,
 * animators and which objects a model makes at all. Elements are read first and bound to the
 * params they name afterwards, so order in the text doesn't matter, and a failed parse still
 * leaves objects to look at.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

// Parses a model text in one main pass (every object wanted) and builds it.
struct SParamModel : Tests::SModelFromText
{
    // preParse is off, so objects are made whether or not something needs them. A name in wanted
    // is exposed before the parse starts.
    explicit SParamModel(const std::string& body, const char* wanted = nullptr) : SModelFromText(body, false, wanted) {}
    std::string Text(DataModel::IConstCaptureParam& param)
    {
        // GetValueAsText hands over a char array that the caller must free, which the unique_ptr
        // does; null is turned into an empty text.
        std::unique_ptr<char[]> text(param.GetValueAsText());
        return text ? text.get() : "";
    }
};

// An element that declares the param p, and the descriptor, text and warnings it must lead to.
struct SParamCase
{
    const char* name;
    const char* element;
    int type;
    double min, max, def;
    const char* text; // of the default value
    // Type 1 log entries joined by " | ". Errors are type 0, and no row may cause any.
    const char* warnings;
};

class ParamTag : public testing::TestWithParam<SParamCase>
{
};

// The value is compared with the default as well, since a new param has to start there.
TEST_P(ParamTag, ReadsItsDescriptor)
{
    const SParamCase& c = GetParam();
    SParamModel m(c.element);
    EXPECT_TRUE(m.ok);
    DataModel::ICaptureParam* p = m.Param("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetInfo().GetType(), c.type);
    EXPECT_EQ(p->GetInfo().GetMin(), c.min);
    EXPECT_EQ(p->GetInfo().GetMax(), c.max);
    EXPECT_EQ(p->GetInfo().GetDefault(), c.def);
    EXPECT_EQ(p->GetValue(), c.def);
    EXPECT_EQ(m.Text(*p), c.text);
    EXPECT_EQ(m.Messages(1), c.warnings);
    EXPECT_EQ(m.Messages(0), "");
}

const char* const enumWarning = "the number of values in the enumeration list is different from specified min/max range";

// An enumeration sizes its own range from the number of names: three names from 0 end at 2, two
// names from min 4 end at 5. A default given as a name becomes its position, so 'Hi' is 5. A max
// of 3 would need four names, so it is replaced by 2 with a warning. An unknown type stays at 2,
// the same as no type.
const SParamCase paramCases[] = {
    {"Defaults", "<PARAM id='p'/>", 2, 0, 0, 0, "0.0", ""},
    {"Range", "<PARAM id='p' min='-1' max='5' default='2' unit='dB' value_format='.2'/>", 2, -1, 5, 2, "2.00 dB", ""},
    {"BooleanReadsMaxAfterReset", "<PARAM id='p' type='boolean' max='10'/>", 0, 0, 10, 0, "0.0", ""},
    {"UnknownTypeKeepsContinuous", "<PARAM id='p' type='float' max='1' default='0.5'/>", 2, 0, 1, 0.5, "0.5", ""},
    {"EnumerationSizesItsRange", "<PARAM id='p' type='enumeration' enum_values='A;B;C' default='B'/>", 1, 0, 2, 1, "B",
     ""},
    {"EnumerationWarnsOnAnotherRange", "<PARAM id='p' type='enumeration' enum_values='A;B;C' min='0' max='3'/>", 1, 0,
     2, 0, "A", enumWarning},
    {"EnumerationFromMin", "<PARAM id='p' type='enumeration' enum_values='Lo;Hi' min='4' default='Hi'/>", 1, 4, 5, 5,
     "Hi", ""},
};

INSTANTIATE_TEST_SUITE_P(Elements, ParamTag, testing::ValuesIn(paramCases),
                         [](const testing::TestParamInfo<SParamCase>& info) { return std::string(info.param.name); });

// Only the word false turns clipping off: with '0' the 5 is still cut to the max of 1, with
// 'false' it is kept.
TEST(ParamTags, ClipValueOnlyOffForFalse)
{
    SParamModel m("<PARAM id='a' max='1' clip_value='0'/><PARAM id='b' max='1' clip_value='false'/>");
    auto* a = m.Param("a");
    auto* b = m.Param("b");
    ASSERT_TRUE(a && b);
    a->SetValue(5);
    b->SetValue(5);
    EXPECT_EQ(a->GetValue(), 1);
    EXPECT_EQ(b->GetValue(), 5);
}

// The names live in a string object of their own, p.enum_values, and writing to it changes the
// param's range and texts at run time.
TEST(ParamTags, DynamicEnumerationFollowsItsString)
{
    SParamModel m("<PARAM id='p' type='enumeration' enum_values='A;B;C'/>", "*");
    auto* p = m.Param("p");
    auto* names = m.Find<DataModel::ICaptureString>("p.enum_values", DataModel::InterfaceIds::CaptureString);
    ASSERT_TRUE(p && names);
    EXPECT_EQ(p->GetInfo().GetMax(), 2);
    // Two names instead of three, so the max drops from 2 to 1 and the value 1 now reads "Y".
    names->SetValue("X;Y");
    EXPECT_EQ(p->GetInfo().GetMax(), 1);
    p->SetValue(1);
    EXPECT_EQ(m.Text(*p), "Y");
    // With the list emptied there is no name for the value any more, and the text falls back to
    // the number.
    names->SetValue("");
    EXPECT_EQ(m.Text(*p), "1.0");
}

// The complete error list is compared, so the order counts too: the element's own message, then
// failed lookups, and the fatal error last.
TEST(ParamTags, ErrorsNameTheTagAndTheParseFails)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<PARAM/>", "Cannot create parameter, id field is empty."},
        {"<PARAM id=''/>", "Cannot create parameter, id field is empty."},
        {"<PARAM_ANIMATOR id='a'/>", "Cannot create parameter animator, id or param_id field is empty."},
        {"<CURVE_VALUE_PARAM curve_id='c'/>", "Cannot create curve, id field is empty."},
        // The connect commands queued before the missing attribute still run.
        {"<CURVE_VALUE_PARAM id='v' curve_id='c'/>",
         "Cannot create curve, an id field is missing. | c: Unknown identifier (object does not exist)."},
        {"<SURFACE_VALUE_PARAM id='v' surface_id='s' x_param_id='x'/>",
         "Cannot create surface, an id field is missing. | s: Unknown identifier (object does not exist). | x: "
         "Unknown identifier (object does not exist)."},
        {"<PARAM id='p' max='2'/><PARAM id='p'/>",
         "'p.enum_values' : this object identifier already exists, use another identifier. | "
         "'p.value_format' : this object identifier already exists, use another identifier. | "
         "'p' : this object identifier already exists, use another identifier."},
    };
    for (const auto& [element, error] : cases)
    {
        SParamModel m(element);
        EXPECT_FALSE(m.ok) << element;
        EXPECT_EQ(m.Messages(0), std::string(error) + " | Fatal error: model parsing failed") << element;
    }
    // The value param stays in the model although the element failed.
    SParamModel m("<CURVE_VALUE_PARAM id='v' curve_id='c'/>");
    EXPECT_NE(m.model.GetObjects().Find("v"), nullptr);
    // The first of two params under one id keeps its descriptor and its names.
    SParamModel twice("<PARAM id='p' max='2'/><PARAM id='p'/>");
    ASSERT_NE(twice.Param("p"), nullptr);
    // The second element has no max and would give 0, so the 2 shows that the first param was
    // neither replaced nor changed.
    EXPECT_EQ(twice.Param("p")->GetInfo().GetMax(), 2);
}

// The animator stands before gain in the text, so param_id can't be looked up while its element is
// being read. Its enabled and refresh_time_ms attributes become params of their own under its id.
TEST(ParamTags, AnimatorBindsItsParamAtBuildTime)
{
    SParamModel m("<PARAM_ANIMATOR id='anim' param_id='gain' duration_ms='200' enabled='0' refresh_time_ms='10'/>"
                  "<PARAM id='gain' max='1'/>");
    EXPECT_TRUE(m.ok) << m.Messages(0);
    EXPECT_NE(m.Param("anim"), nullptr);
    auto* enabled = m.Param("anim.enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->GetValue(), 0);
    auto* period = m.Param("anim.refresh_time_ms");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->GetValue(), 10);

    // The same lookup at build time reports an unknown param, and that one error makes the whole
    // parse fail.
    SParamModel missing("<PARAM_ANIMATOR id='anim' param_id='nope'/>");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.Messages(0), "nope: Unknown identifier (object does not exist). | Fatal error: model parsing failed");
}

// With preParse on, an object is made only if something asks for it, and nothing refers to alone.
TEST(ParamTags, PreParsedModelMakesOnlyWhatIsNeeded)
{
    // The reasons differ: kept is persistent, cv is exposed, listed is named by REQUIRED_OBJECTS,
    // and linked is needed by cv. The last two are declared before the element that needs them, so
    // the needs must be known before any object is made.
    Tests::SModelFromText skin("<PARAM id='alone'/><PARAM id='kept' persistent='1'/><PARAM id='listed'/>"
                               "<REQUIRED_OBJECTS object_ids='listed'/><PARAM id='linked'/>"
                               "<CURVE_VALUE_PARAM id='cv' curve_id='c' x_param_id='linked' exposed='1'/>",
                               true);
    EXPECT_FALSE(skin.ok); // c does not exist
    AppEngine::CSkinModel& model = skin.model;
    EXPECT_EQ(model.GetObjects().Find("alone"), nullptr);
    for (const char* id : {"kept", "listed", "linked", "cv"})
        EXPECT_NE(model.GetObjects().Find(id), nullptr) << id;
    EXPECT_NE(model.GetPersistentObjects().Find("kept"), nullptr);
    EXPECT_NE(model.GetExposedObjects().Find("cv"), nullptr);
}

} // namespace
