#include <gtest/gtest.h>

#include <string>

#include "Velmo/AppEngine/SkinUI/SkinWidgetOpenList.h"

namespace
{

using Velmo::AppEngine::SkinUI::CWidgetOpenList;

// A command that answers a settable result and writes its name into a shared trace.
struct SRecordingCommand : Velmo::Core::TIReturnCommand<bool>
{
    SRecordingCommand(std::string& trace, char name, bool& answer) : trace(trace), name(name), answer(answer) {}
    bool Execute() override
    {
        trace += name;
        return answer;
    }
    std::string& trace;
    char name;
    bool& answer;
};

TEST(SkinWidgetOpenList, RunsEachEntryUntilItSucceededOnce)
{
    std::string trace;
    bool a = true, b = false;
    CWidgetOpenList list;
    list.AddCommand(new SRecordingCommand(trace, 'a', a));
    list.AddCommand(new SRecordingCommand(trace, 'b', b));

    EXPECT_FALSE(list.Execute()); // b failed, but both ran
    EXPECT_EQ(trace, "ab");
    EXPECT_FALSE(list.Execute()); // only b runs again
    EXPECT_EQ(trace, "abb");
    b = true;
    EXPECT_TRUE(list.Execute());
    EXPECT_EQ(trace, "abbb");
    EXPECT_TRUE(list.Execute()); // everything done: nothing runs
    EXPECT_EQ(trace, "abbb");

    list.Reset(); // all entries run again
    EXPECT_TRUE(list.Execute());
    EXPECT_EQ(trace, "abbbab");

    list.SetOpen(false); // a closed list runs nothing
    list.Reset();
    EXPECT_FALSE(list.Execute());
    EXPECT_EQ(trace, "abbbab");
}

TEST(SkinWidgetOpenList, NestedListsRunOnAddFollowTheOpenFlagAndUnlink)
{
    std::string trace;
    bool yes = true;
    CWidgetOpenList outer;
    CWidgetOpenList inner;
    inner.AddCommand(new SRecordingCommand(trace, 'i', yes));

    outer.AddOpenList(&inner); // the outer list is open: the nested one runs at once
    EXPECT_EQ(trace, "i");
    EXPECT_EQ(outer.GetCount(), 1);
    EXPECT_TRUE(outer.Execute()); // its entry is done already
    EXPECT_EQ(trace, "i");

    outer.Reset(); // resets the nested list as well
    EXPECT_TRUE(outer.Execute());
    EXPECT_EQ(trace, "ii");

    outer.SetOpen(false);
    EXPECT_FALSE(inner.IsOpen());
    CWidgetOpenList late;
    late.AddCommand(new SRecordingCommand(trace, 'l', yes));
    outer.AddOpenList(&late); // closed: not run, not done
    EXPECT_EQ(trace, "ii");
    outer.SetOpen(true);
    EXPECT_TRUE(outer.Execute());
    EXPECT_EQ(trace, "iil");

    outer.RemoveOpenList(&inner);
    outer.RemoveOpenList(&inner); // nothing left to remove
    EXPECT_EQ(outer.GetCount(), 1);
    EXPECT_TRUE(inner.Execute()); // the nested list itself lives on
}

} // namespace
