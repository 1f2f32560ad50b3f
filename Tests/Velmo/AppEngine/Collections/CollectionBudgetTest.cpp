// The budget of the items one change of a collection's count builds, in the UI section and in
// the model: once it is spent, no further item is attempted. Every attempted item keeps a slot
// unless it is the one the budget ran out in, so the count the collection ends with counts the
// attempts; the limit is reported once.
#include "Support/SkinWindowFixture.h"

#include <string>

#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Collection.h"

using namespace Velmo;

namespace CollectionBudgetTestLocal
{

struct SSection
{
    const char* name;
    // The skin with `body` as its collections.
    std::string (*skin)(const std::string& body);
    // What an item holds besides its cost.
    const char* content;
};

const SSection sections[] = {
    {"UI", [](const std::string& body) { return "<SKIN layout_type='column'>" + body + "</SKIN>"; }, "<TEXT value='x'/>"},
    {"Model", [](const std::string& body) { return "<SKIN><MODEL>" + body + "</MODEL></SKIN>"; },
     "<PARAM id='p'/>"},
};

std::string Collection(const std::string& id, int count, const std::string& content)
{
    return "<COLLECTION id='" + id + "' count='" + std::to_string(count) + "' item_name='" + id + "_it'>" + content +
           "</COLLECTION>";
}

class CollectionBudget : public Tests::CSkinWindowFixture
{
protected:
    CollectionBudget() : CSkinWindowFixture(200, 100) {}
    void SetUp() override
    {
        CSkinWindowFixture::SetUp();
        CoreUtilities::SetDiagnosticLog(&diagnostics);
    }
    void TearDown() override
    {
        CoreUtilities::SetDiagnosticLog(nullptr);
        CSkinWindowFixture::TearDown();
    }
    // Diagnostic lines that say `text` (each item's errors go there), with the repeats of one
    // said again and again ("came <n> more times").
    int Reports(const std::string& text)
    {
        int found = 0;
        for (const auto& entry : diagnostics.GetEntries())
        {
            const std::string line = entry.text.GetCString();
            if (line.find(text) == std::string::npos)
                continue;
            const std::size_t more = line.find(" came ");
            found += more == std::string::npos ? 1 : std::stoi(line.substr(more + 6));
        }
        return found;
    }
    std::string All()
    {
        std::string text = Boxes();
        for (const auto& entry : diagnostics.GetEntries())
            text += std::string(entry.text.GetCString()) + "\n";
        return text;
    }
    DataModel::ICollection* Find(const char* id)
    {
        return FindInterface<DataModel::ICollection>(id, DataModel::ICollection::InterfaceId);
    }

    CoreUtilities::CMemMessageLog diagnostics;
};

// Items of 300,000 iterations each after the load: three fit in a load's million, the fourth
// runs out and goes, and none of the 65,532 after it is attempted.
TEST_F(CollectionBudget, ACountPastTheElementBudgetKeepsWhatFittedAndAttemptsNoMore)
{
    for (const SSection& section : sections)
    {
        SCOPED_TRACE(section.name);
        ASSERT_TRUE(LoadSkinText(section.skin(
            Collection("c", 0, std::string("<REPEAT count='500'><REPEAT count='600'/></REPEAT>") + section.content))))
            << All();
        DataModel::ICollection* items = Find("c");
        ASSERT_NE(items, nullptr);
        items->SetCount(65536);
        EXPECT_EQ(items->GetCount(), 3) << All();
        EXPECT_EQ(Reports("Skin too large: more than 1000000 elements"), 1) << All();
        boxes.clear();
        diagnostics.ClearMessages();
    }
}

} // namespace CollectionBudgetTestLocal
