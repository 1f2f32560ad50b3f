/*
 * Builds small models from text and checks what the string, property and object-list elements
 * leave behind. A body goes through the model helper, whose second argument chooses whether a
 * pre-parse runs first. The tests then read the outcome from the model's dictionaries of all,
 * persistent and exposed objects, or from the joined error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

using SStringModel = Tests::SModelFromText;

TEST(StringTags, StringsTakeTheirDefault)
{
    SStringModel m("<STRING id='s' default='hello' name='Title'/><STRING id='e'/>"
                   "<PROPERTY id='prop' name='Sample'/>",
                   false);
    EXPECT_TRUE(m.ok) << m.Errors();
    ASSERT_NE(m.String("s"), nullptr);
    EXPECT_STREQ(m.String("s")->GetValue(), "hello");
    EXPECT_STREQ(m.String("s")->GetInfo().GetDefaultValue(), "hello");
    EXPECT_STREQ(m.String("s")->GetInfo().GetName(), "Title");
    ASSERT_NE(m.String("e"), nullptr);
    // A missing default attribute gives an empty string rather than null, both for the value and
    // for the default in its info.
    EXPECT_STREQ(m.String("e")->GetValue(), "");
    EXPECT_STREQ(m.String("e")->GetInfo().GetDefaultValue(), "");
    Runtime::IDynamicObject* property = m.model.GetObjects().Find("prop");
    ASSERT_NE(property, nullptr);
    EXPECT_NE(property->GetInterface(DataModel::InterfaceIds::CaptureCustomProperty), nullptr);
}

TEST(StringTags, ErrorsFailTheParse)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<STRING/>", "Cannot create string, id field is empty."},
        {"<PROPERTY id=''/>", "Cannot create property, id field is empty."},
        // A second string under a taken id is reported and fails its element.
        {"<STRING id='s'/><STRING id='s'/>", "'s' : this object identifier already exists, use another identifier."},
    };
    for (const auto& [body, error] : cases)
    {
        SStringModel m(body, false);
        EXPECT_FALSE(m.ok) << body;
        // The element's own message comes first and the fatal one closes the list, so one bad
        // element is enough to fail the whole parse. Comparing the full text also rules out extra
        // messages.
        EXPECT_EQ(m.Errors(), std::string(error) + " | Fatal error: model parsing failed") << body;
    }
}

TEST(StringTags, ListsChoosePersistentAndScriptObjects)
{
    // The id c stands under object_ids, so it is named without becoming persistent; d takes both
    // roles from its own attributes. The unknown zz must not fail the parse.
    const char* body = "<PARAM id='a'/><PARAM id='b'/><PARAM id='c'/><PARAM id='u'/><STRING id='d' persistent='1' exposed='1'/>"
                       "<PERSISTENT_OBJECTS param_ids='a;b' object_ids='c'/><EXPOSED_OBJECTS object_ids='a;zz'/>";
    for (bool preParse : {false, true})
    {
        SStringModel m(body, preParse);
        EXPECT_TRUE(m.ok) << m.Errors();
        const auto& persistent = m.model.GetPersistentObjects();
        for (const char* id : {"a", "b", "d"})
            EXPECT_NE(persistent.Find(id), nullptr) << id << preParse;
        EXPECT_EQ(persistent.Find("c"), nullptr);
        // After a pre-parse, made only when something names them.
        EXPECT_NE(m.model.GetObjects().Find("c"), nullptr);
        // Nothing names u, so it exists only in the run without a pre-parse.
        EXPECT_EQ(m.model.GetObjects().Find("u") != nullptr, !preParse);
        EXPECT_NE(m.model.GetExposedObjects().Find("a"), nullptr) << preParse;
        EXPECT_NE(m.model.GetExposedObjects().Find("d"), nullptr) << preParse;
        EXPECT_EQ(m.model.GetExposedObjects().Find("b"), nullptr) << preParse;
    }
}

} // namespace
