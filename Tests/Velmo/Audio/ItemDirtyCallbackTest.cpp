/*
 * Checks when a change of an input object runs the receiver command of a dirty callback. Each case
 * builds a string input, optionally gives it fake metadata, attaches the callback as a listener
 * and counts the runs, both while the callback lives and after it is gone. The fake also counts
 * the params it hands out, so one that is not given back fails the test.
 */
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/ItemDirtyCallback.h"
#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Audio::Plugin::TItemDirtyCallback;
using Velmo::Audio::Plugin::TMTRefCountCaptureObjectFactory;
using Velmo::Tests::CFunctionCommand;

using StringInput = TMTRefCountCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
using StringCallback = TItemDirtyCallback<Velmo::DataModel::TICaptureObjectFactory<const char*, IConstStringInfo>>;
using ConstParam = Velmo::DataModel::TIConstCaptureObject<double, IConstParamInfo>;

// Compared as text with the id passed to the fake. If the two differ, every lookup gives null and
// a "persistent" flag goes unseen.
constexpr char ConstParamId[] = "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}";

// Metadata offering read-only params by name; counts the objects it hands
// out that have not come back.
class CFlagsMetadata : public Velmo::Runtime::IClonableNamedObjectsFactory
{
public:
    void* CreateObject(const char* name, const char* interfaceId,
                       Velmo::System::IThreadInvoker* clientInvoker) const override
    {
        auto found = flags.find(name);
        if (found == flags.end() || std::string(interfaceId) != ConstParamId)
            return nullptr;
        auto* param = new CMTCaptureParam();
        param->SetRawValue(found->second);
        ++outstanding;
        // Converted to ConstParam before it becomes void*, because DestroyObject casts back to
        // exactly that type; with several bases the addresses may differ.
        return static_cast<ConstParam*>(param);
    }
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        delete static_cast<ConstParam*>(object);
        --outstanding;
        return true;
    }
    Velmo::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    IClonableNamedObjectsFactory* Clone() const override { return new CFlagsMetadata(*this); }

    std::map<std::string, double> flags;
    // Mutable because both counting methods are const. A clone starts with a copy of the count and
    // then counts on its own.
    mutable int outstanding = 0;
};

struct DirtyCase
{
    const char* name;
    bool withTarget;
    bool withMetadata;
    std::map<std::string, double> flags;
    bool signals;
};

void PrintTo(const DirtyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ItemDirtyCallbackTest : public testing::TestWithParam<DirtyCase>
{
};

// A change of an input object signals the receiver unless there is none or
// the object's metadata says "persistent" is 0.
TEST_P(ItemDirtyCallbackTest, SignalsChangesOfPersistentObjects)
{
    const DirtyCase& c = GetParam();
    // Declared before the input, so it is destroyed after it.
    CFlagsMetadata metadata;
    metadata.flags = c.flags;
    StringInput text;
    if (c.withMetadata)
        text.GetInfo().TakeMetadata(&metadata, 0);
    // Set before the callback exists, so it adds no run.
    text.SetValue("start");
    CFunctionCommand receiver;
    {
        StringCallback callback(c.withTarget ? &receiver : nullptr, &text);
        text.GetValueChangedEvent().AddListener(callback);
        text.SetValue("changed");
        // Setting an equal value is no change: the expected count stays at 1.
        text.SetValue("changed");
        EXPECT_EQ(receiver.runs.load(), c.signals ? 1 : 0);
    }
    // The listener is not removed by hand; the end of its scope must be enough to stop the
    // signals.
    text.SetValue("after the callback is gone");
    EXPECT_EQ(receiver.runs.load(), c.signals ? 1 : 0);
    EXPECT_EQ(metadata.outstanding, 0);
}

// "NoReceiver" has metadata without flags, so only the missing receiver can explain its silence.
// The case names become part of the test names, where GoogleTest allows no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDirtyCallbackTest,
    testing::Values(DirtyCase{"NoReceiver", false, true, {}, false},
                    DirtyCase{"NoMetadata", true, false, {}, true},
                    DirtyCase{"MetadataWithoutFlag", true, true, {{"locked", 1}}, true},
                    DirtyCase{"PersistentZero", true, true, {{"persistent", 0}}, false},
                    DirtyCase{"PersistentOne", true, true, {{"persistent", 1}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
