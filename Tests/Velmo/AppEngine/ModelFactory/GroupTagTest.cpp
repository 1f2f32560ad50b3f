/*
 * Runs GROUP elements through the skin parser and checks which names the resulting group holds.
 * Each row adds its element to a skin that already has a, b and c, then compares success, error
 * text, present names and absent names. Members are found by alias, and by their own id when no
 * alias is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

struct SGroupCase
{
    const char* name;
    const char* element;
    bool ok;
    std::vector<const char*> members;
    // Names that must be absent, such as an id replaced by its alias.
    std::vector<const char*> notMembers;
    const char* errors;
};

// What a pattern's * matched is carried into the alias: "knob*" with "k*" turns knob12 into k12,
// and "x.*.y" with "m.*" turns x.foo.y into m.foo. Matching is case-sensitive, so Knob4 stays out.
TEST(GroupTag, GathersMembersUnderTheirAliases)
{
    const SGroupCase cases[] = {
        {"ThreeIdsTwoAliases", "<GROUP id='g' object_ids='a;b;c' object_aliases='x;y'/>", true, {"x", "y", "c"},
         {"a", "b"}, ""},
        {"EmptyAlias", "<GROUP id='g' object_ids='a;b' object_aliases=';y'/>", false, {"a", "y"}, {}, 
         "Cannot create group with empty alias."},
        {"ExtraAliasesIgnored", "<GROUP id='g' object_ids='a' object_aliases='x;y;z'/>", true, {"x"}, {"y"}, ""},
        {"EmptyGroup", "<GROUP id='g'/>", true, {}, {"a"}, ""},
        {"UnknownMember", "<GROUP id='g' object_ids='a;nope'/>", false, {"a"}, {"nope"},
         "nope: Unknown identifier (object does not exist)."},
        {"Pattern", "<PARAM id='knob1'/><PARAM id='knob2'/><PARAM id='Knob4'/><GROUP id='g' object_ids='knob*'/>",
         true, {"knob1", "knob2"}, {"Knob4", "a"}, ""},
        {"PatternWithAlias",
         "<PARAM id='knob12'/><PARAM id='x.foo.y'/><GROUP id='g' object_ids='a;knob*;x.*.y' object_aliases='first;k*;m.*'/>",
         true, {"first", "k12", "m.foo"}, {"a", "knob12", "x.foo.y"}, ""},
        {"PatternNeverHoldsItsGroup", "<GROUP id='g' object_ids='*'/>", true, {"a", "b", "c"}, {"g"}, ""},
        {"PatternMatchingNothing", "<GROUP id='g' object_ids='zz*'/>", true, {}, {"a"}, ""},
        {"TakenId", "<GROUP id='a' object_ids='b'/>", false, {}, {}, 
         "'a' : this object identifier already exists, use another identifier."},
        {"NoId", "<GROUP object_ids='a'/>", false, {}, {}, "Cannot create group, id field is empty."},
    };
    for (const SGroupCase& c : cases)
    {
        Tests::SModelFromText skin(std::string("<PARAM id='a'/><STRING id='b'/><PARAM id='c'/>") + c.element);
        AppEngine::CSkinModel& model = skin.model;
        EXPECT_EQ(skin.ok, c.ok) << c.name;
        EXPECT_EQ(skin.Messages(0, "Fatal error: model parsing failed"), c.errors) << c.name;
        // Looked up even when parsing failed: a bad alias or unknown member is an error, yet the
        // group still exists with its remaining members.
        Runtime::IDynamicObject* object = model.GetObjects().Find("g");
        auto* group = object ? static_cast<DataModel::IConstObjectsGroup*>(
                                   object->GetInterface(DataModel::InterfaceIds::ConstObjectsGroup))
                             : nullptr;
        // Rows with both lists empty expect no group. EmptyGroup names an absent member, so its
        // group is still required to exist.
        if (c.members.empty() && c.notMembers.empty())
            continue;
        ASSERT_NE(group, nullptr) << c.name;
        for (const char* member : c.members)
            EXPECT_NE(group->GetContent().Find(member), nullptr) << c.name << " " << member;
        for (const char* member : c.notMembers)
            EXPECT_EQ(group->GetContent().Find(member), nullptr) << c.name << " " << member;
    }
}

} // namespace
