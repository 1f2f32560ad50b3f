/*
 * Runs CIncrementalHistoryManager against a small model of named numbers and checks what saving,
 * undo, redo and clearing do to the model, the snapshot count and the events. A save makes the
 * history call the model's Serialize, while undo and redo hand a stored state, or only its
 * differences, to DeSerialize. Three listeners append to one list, so the order of events can be
 * compared too. The undo and redo events report that CanUndo or CanRedo changed, not that a step
 * was taken.
 */
#include "Support/CaseName.h"
#include "Velmo/Serialization/IncrementalHistoryManager.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Velmo/Containers/NamedAttributes.h"

namespace {

using Velmo::Serialization::CIncrementalHistoryManager;
using Velmo::Serialization::CIncrementalMemDataObject;
using Velmo::Serialization::IReadDataStream;
using Velmo::Serialization::ISerializable;
using Velmo::Serialization::IWriteDataStream;
using Velmo::Tests::CFunctionCommand;

using Values = std::map<std::string, double>;

// A model of named numbers, any of which may be absent. Reading a partial stream keeps what
// the stream does not name and deletes what it marks as removed.
class CModel : public ISerializable
{
public:
    bool Serialize(IWriteDataStream& stream) const override
    {
        // The cast is not checked at run time, so a stream given to this model must carry a
        // context of this type, or none.
        const auto* context = static_cast<const Velmo::Containers::IConstNamedAttributes*>(stream.GetContext());
        seenContext = context != nullptr ? context->GetValue("ApplicativeContext") : nullptr;
        bool written = true;
        // The write stands left of &&, so the remaining values are still written after one has
        // failed.
        for (const auto& [name, value] : values)
            written = stream.WriteDouble(name.c_str(), value) && written;
        return written;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        restoringSeen.push_back(history != nullptr && history->IsRestoring());
        // Removal markers are known only to the incremental type. For another stream the cast
        // gives null, and a partial read then deletes nothing.
        const auto* incremental = dynamic_cast<const CIncrementalMemDataObject*>(&stream);
        for (const char* name : {"a", "b", "c"})
        {
            double value = 0;
            if (stream.ReadDouble(name, &value))
            {
                values[name] = value;
                written.push_back(name);
            }
            else if (!stream.IsPartial() || (incremental != nullptr && incremental->IsRemoved(name)))
                values.erase(name);
        }
        // Failure is reported after the values have been applied, so a failed restore still
        // changes the model; only the return value tells the history.
        return !failReads;
    }

    Values values;
    std::vector<std::string> written;
    std::vector<bool> restoringSeen;
    // Mutable because Serialize is const. The text is not copied, so it has to outlive the save
    // for a test to compare it.
    mutable const char* seenContext = nullptr;
    bool failReads = false;
    CIncrementalHistoryManager* history = nullptr;
};

// A history over a model, recording the order of its events.
class IncrementalHistoryManagerTest : public testing::Test
{
protected:
    IncrementalHistoryManagerTest()
    {
        model.history = &history;
        history.GetUndoChangedEvent().AddListener(undoChanged);
        history.GetRedoChangedEvent().AddListener(redoChanged);
        history.GetStateSavedEvent().AddListener(stateSaved);
    }

    ~IncrementalHistoryManagerTest() override
    {
        // The commands are declared after the history and so are destroyed before it; they must be
        // taken off the events while they still exist.
        history.GetUndoChangedEvent().RemoveListener(undoChanged);
        history.GetRedoChangedEvent().RemoveListener(redoChanged);
        history.GetStateSavedEvent().RemoveListener(stateSaved);
    }

    void Save(const Values& values)
    {
        model.values = values;
        history.SaveState();
    }

    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    CModel model;
    CIncrementalHistoryManager history{&model};
    std::vector<std::string> events;
    CFunctionCommand undoChanged{[this] { events.push_back("undo"); }};
    CFunctionCommand redoChanged{[this] { events.push_back("redo"); }};
    CFunctionCommand stateSaved{[this] { events.push_back("saved"); }};
};

using Events = std::vector<std::string>;

TEST_F(IncrementalHistoryManagerTest, FirstSaveStoresTheInitialStateOnly)
{
    Save({{"a", 1}});
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(TakeEvents(), Events{"saved"});
    EXPECT_STREQ(model.seenContext, "Undo");

    // Nothing changed: no step and no event.
    history.SaveState();
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_TRUE(TakeEvents().empty());

    Save({{"a", 2}});
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_TRUE(history.CanUndo());
    // The second snapshot turns CanUndo true, which adds the undo event after saved. The extra
    // parentheses keep the comma in the braces from splitting the macro arguments.
    EXPECT_EQ(TakeEvents(), (Events{"saved", "undo"}));
}

TEST_F(IncrementalHistoryManagerTest, UndoAndRedoRestoreTheModel)
{
    Save({{"a", 1}, {"b", 1}});
    Save({{"a", 2}, {"b", 1}});
    Save({{"a", 3}, {"b", 1}});
    TakeEvents();

    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 2}, {"b", 1}}));
    // Leaving the newest state makes a redo possible while CanUndo stays true, so only redo fires.
    // Reaching the oldest state then changes CanUndo alone.
    EXPECT_EQ(TakeEvents(), Events{"redo"});
    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 1}, {"b", 1}}));
    EXPECT_EQ(TakeEvents(), Events{"undo"});
    EXPECT_FALSE(history.CanUndo());
    // Undo at the oldest state does nothing, not even a read: restoringSeen below holds four
    // entries for two undos and two redos.
    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 1}, {"b", 1}}));

    history.Redo();
    EXPECT_EQ(model.values, (Values{{"a", 2}, {"b", 1}}));
    EXPECT_EQ(TakeEvents(), Events{"undo"});
    history.Redo();
    EXPECT_EQ(model.values, (Values{{"a", 3}, {"b", 1}}));
    EXPECT_EQ(TakeEvents(), Events{"redo"});
    EXPECT_FALSE(history.CanRedo());

    // The model read itself only while the history was restoring.
    EXPECT_EQ(model.restoringSeen, std::vector<bool>(4, true));
    EXPECT_FALSE(history.IsRestoring());
}

TEST_F(IncrementalHistoryManagerTest, SavingAfterUndoDropsTheRedoSteps)
{
    Save({{"a", 1}});
    Save({{"a", 2}});
    Save({{"a", 3}});
    history.Undo();
    history.Undo();
    TakeEvents();

    // Two undos lead back to a = 1, so this save drops 2 and 3 and leaves the states 1 and 9.
    // CanUndo turns true and CanRedo false, hence both events after saved.
    Save({{"a", 9}});
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(TakeEvents(), (Events{"saved", "undo", "redo"}));
    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 1}}));
}

TEST_F(IncrementalHistoryManagerTest, MaxCountKeepsTheNewestSnapshots)
{
    history.SetMaxCount(3);
    // Five saves under a limit of 3 leave a = 3, 4 and 5. b never changes, so later snapshots can
    // share its value, which must survive when the oldest ones go.
    for (int step = 1; step <= 5; ++step)
        Save({{"a", double(step)}, {"b", 0}});
    EXPECT_EQ(history.GetCount(), 3);

    history.Undo();
    history.Undo();
    // The new oldest still holds its complete values after its base was dropped.
    EXPECT_EQ(model.values, (Values{{"a", 3}, {"b", 0}}));
    EXPECT_FALSE(history.CanUndo());
    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 3}, {"b", 0}}));

    // A lower limit is reached one snapshot per save.
    history.Redo();
    // Back at the newest snapshot, the saves below have no redo steps to drop, so the count shows
    // the effect of the limit alone.
    history.Redo();
    history.SetMaxCount(1);
    Save({{"a", 6}, {"b", 0}});
    EXPECT_EQ(history.GetCount(), 3);
    Save({{"a", 7}, {"b", 0}});
    EXPECT_EQ(history.GetCount(), 3);
}

TEST_F(IncrementalHistoryManagerTest, MaxCountZeroStoresNothing)
{
    // With a limit of 0 even UpdateState, which makes a first save on an empty history, stores
    // nothing and stays silent.
    history.SetMaxCount(0);
    Save({{"a", 1}});
    history.UpdateState();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(IncrementalHistoryManagerTest, UpdateStateRewritesTheCurrentStep)
{
    model.values = {{"a", 1}};
    history.UpdateState(); // on an empty history: a first save
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_EQ(TakeEvents(), Events{"saved"});

    Save({{"a", 2}});
    TakeEvents();
    model.values = {{"a", 5}};
    // The current snapshot is rewritten in place: a = 2 is gone, the count stays 2 and no event
    // fires, not even saved.
    history.UpdateState();
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_TRUE(TakeEvents().empty());

    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 1}}));
    history.Redo();
    EXPECT_EQ(model.values, (Values{{"a", 5}}));
}

TEST_F(IncrementalHistoryManagerTest, ClearFiresRedoThenUndo)
{
    Save({{"a", 1}});
    Save({{"a", 2}});
    Save({{"a", 3}});
    // The undo puts the position in the middle, where both directions are open, so clearing has to
    // report both.
    history.Undo();
    TakeEvents();

    history.Clear();
    EXPECT_EQ(TakeEvents(), (Events{"redo", "undo"}));
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(IncrementalHistoryManagerTest, DifferenceRestoreReadsOnlyChangedValues)
{
    history.SetRestoreDifferences(true);
    Save({{"a", 1}, {"b", 1}, {"c", 1}});
    Save({{"a", 2}, {"b", 1}, {"c", 1}});
    // "b" is deleted in the third step.
    Save({{"a", 2}, {"c", 1}});

    model.written.clear();
    history.Undo();
    // Bringing the deleted value back writes only it.
    EXPECT_EQ(model.values, (Values{{"a", 2}, {"b", 1}, {"c", 1}}));
    EXPECT_EQ(model.written, std::vector<std::string>{"b"});

    model.written.clear();
    history.Undo();
    EXPECT_EQ(model.values, (Values{{"a", 1}, {"b", 1}, {"c", 1}}));
    EXPECT_EQ(model.written, std::vector<std::string>{"a"});

    history.Redo();
    model.written.clear();
    history.Redo();
    // The removal is carried by a marker: the value goes again, nothing is written.
    EXPECT_EQ(model.values, (Values{{"a", 2}, {"c", 1}}));
    EXPECT_TRUE(model.written.empty());
}

// A restore the model reports as failed leaves the position where it was, so that the
// history still designates the state that was last completely restored.
class FailedRestoreTest : public IncrementalHistoryManagerTest, public testing::WithParamInterface<bool>
{
};

TEST_P(FailedRestoreTest, DoesNotMoveThePosition)
{
    history.SetRestoreDifferences(GetParam());
    Save({{"a", 1}});
    Save({{"a", 2}});
    Save({{"a", 3}});
    // Index 1 has a state on either side, so both undo and redo really try a restore and fail in
    // the model rather than at an end.
    history.Undo();
    TakeEvents();

    model.failReads = true;
    history.Undo();
    EXPECT_EQ(history.GetCurrentIndex(), 1);
    history.Redo();
    EXPECT_EQ(history.GetCurrentIndex(), 1);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(history.IsRestoring());

    // The failed reads have left other values in the model; from the unmoved index 1 a working
    // undo still reaches state 0 with a = 1.
    model.failReads = false;
    history.Undo();
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    EXPECT_EQ(model.values, (Values{{"a", 1}}));
}

INSTANTIATE_TEST_SUITE_P(WholeOrDifferences, FailedRestoreTest, testing::Bool(), Velmo::Tests::CaseName());

// With a null model the four calls below have no effect: the count stays 0 and neither direction
// opens.
TEST(IncrementalHistoryManagerNoModelTest, DoesNothingWithoutAModel)
{
    CIncrementalHistoryManager history(nullptr);
    history.SaveState();
    history.UpdateState();
    history.Undo();
    history.Redo();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

} // namespace
