/*
 * Checks the collections that a plugin builds over its core's descriptors and values. Input
 * collections start with copies of the descriptors' defaults, while output collections keep
 * referring to the core's own objects and copy them on each read. Tests fill a TDynamicCollection
 * with descriptors, pass it to a constructor or to Init, and read back through GetCount, GetAt and
 * operator[]. Strings, curves and custom properties come back as copies owned by the caller, so
 * they are wrapped in OwnedText or a unique_ptr. A logging lock shows which calls take the lock.
 */
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Support/CaseName.h"
#include "Support/FunctionCommand.h"
#include "Support/OwnedText.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/DataModel/CaptureObjectTestSupport.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using namespace Velmo::Audio::Plugin;
using Velmo::Audio::DSP::TDynamicCollection;
using Velmo::Containers::IConstValueVector;
using Velmo::Containers::IConstVector;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CLoggingLock;
using Velmo::Tests::CNumberPropertyValue;
using Velmo::Tests::OwnedText;
using Strings = std::vector<std::string>;

// Metadata that offers nothing; only its address matters here.
class CEmptyMetadata : public Velmo::Runtime::IClonableNamedObjectsFactory
{
public:
    void* CreateObject(const char*, const char*, Velmo::System::IThreadInvoker*) const override { return nullptr; }
    bool DestroyObject(void*, const char*) const override { return false; }
    Velmo::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    // A clone is a new object at another address, so comparing pointers tells a shared metadata
    // link from a cloned one.
    IClonableNamedObjectsFactory* Clone() const override { return new CEmptyMetadata(*this); }
};

// The core's current output objects of one kind, as the core hands them out.
template <class T, class Object>
class CObjectValues : public IConstValueVector<T>
{
public:
    int GetCount() const override { return int(objects.size()); }
    T GetValue(int index) const override
    {
        // Pointer kinds such as const char* hand out the stored address and other kinds a
        // reference. Either way the receiver sees later edits made in place, which the output
        // tests depend on.
        if constexpr (std::is_pointer_v<T>)
            return objects[size_t(index)].get();
        else
            return *objects[size_t(index)];
    }
    // Owns the objects that the output collections refer to, so it has to outlive them. Holding
    // them by pointer keeps each address fixed when the vector grows.
    std::vector<std::unique_ptr<Object>> objects;
};

// The range is 0 to 10, and the defaults passed in this file, 0, 1.0 and 2.5, lie inside it.
CParamInfo Param(const char* name, double defaultValue = 0)
{
    return CParamInfo(2, 0, 10, defaultValue, name);
}

struct MuxCase
{
    int coreParams;
};

class InputParamInfosTest : public ::testing::TestWithParam<MuxCase>
{
};

TEST_P(InputParamInfosTest, BypassFirstThenTheCoreParamsAndSwapReversesThem)
{
    // With n = 3 the list reads Bypass, p0, p1, p2, and after Swap p0, p1, p2, Bypass. With n = 0
    // only the bypass entry is there, and swapping changes nothing visible.
    const int n = GetParam().coreParams;
    const CParamInfo bypassSource(0, 0, 1, 0, "Bypass");
    CBypassParamInfos bypass(1, &bypassSource);
    TDynamicCollection<CParamInfo, IConstParamInfo> core;
    for (int i = 0; i < n; ++i)
        core.Add(Param(("p" + std::to_string(i)).c_str()));

    // The mux is given the addresses of both lists, so they are declared first and destroyed after
    // it.
    CInputParamInfos inputs(&bypass, &core);
    const IConstVector<IConstParamInfo>& list = inputs;
    ASSERT_EQ(list.GetCount(), n + 1);
    EXPECT_STREQ(list.GetAt(0)->GetName(), "Bypass");
    EXPECT_NE(list.GetAt(0), &bypassSource) << "the bypass list holds its own copy";
    EXPECT_EQ(list.GetAt(0)->GetType(), 0);
    // Comparing addresses, not names, shows that the mux passes on the core's own descriptors
    // without copying them.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(list.GetAt(i + 1), core.GetAt(i));

    // The reference taken before the swap stays in use, so the new order must show through the
    // same object.
    inputs.Swap();
    ASSERT_EQ(list.GetCount(), n + 1);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(list.GetAt(i), core.GetAt(i));
    EXPECT_STREQ(list.GetAt(n)->GetName(), "Bypass");
}

INSTANTIATE_TEST_SUITE_P(CoreParamCounts, InputParamInfosTest,
                         ::testing::Values(MuxCase{0}, MuxCase{1}, MuxCase{3}), Velmo::Tests::CaseName());

TEST(ConstVectorMuxTest, FollowsChangesOfEitherSource)
{
    TDynamicCollection<CParamInfo, IConstParamInfo> first;
    TDynamicCollection<CParamInfo, IConstParamInfo> second;
    CInputParamInfos mux(&first, &second);
    EXPECT_EQ(mux.GetCount(), 0);

    // The second source is filled first, so the order a0, b0 can only come from the order of the
    // sources and not from the time of adding.
    second.Add(Param("b0"));
    first.Add(Param("a0"));
    ASSERT_EQ(mux.GetCount(), 2);
    EXPECT_STREQ(mux.GetAt(0)->GetName(), "a0");
    EXPECT_STREQ(mux.GetAt(1)->GetName(), "b0");
    // Growing the first source moves b0 from index 1 to index 2, so an index into the mux does not
    // keep naming the same entry.
    first.Add(Param("a1"));
    ASSERT_EQ(mux.GetCount(), 3);
    EXPECT_STREQ(mux.GetAt(1)->GetName(), "a1");
    EXPECT_STREQ(mux.GetAt(2)->GetName(), "b0");
}

TEST(BypassParamInfosTest, WithoutASourceHoldsContinuousDescriptorsAtZero)
{
    CBypassParamInfos infos(2);
    ASSERT_EQ(infos.GetCount(), 2);
    // Two separate descriptors are expected, not one shared default listed twice.
    EXPECT_NE(infos.GetAt(0), infos.GetAt(1));
    for (int i = 0; i < 2; ++i)
    {
        const IConstParamInfo& info = *infos.GetAt(i);
        EXPECT_EQ(info.GetType(), 2);
        EXPECT_EQ(info.GetMin(), 0.0);
        EXPECT_EQ(info.GetMax(), 0.0);
        EXPECT_EQ(info.GetDefault(), 0.0);
        EXPECT_STREQ(info.GetName(), "");
    }
}

TEST(InputCollectionsTest, StringFactoriesStartWithACopyOfTheDefaultAndTheSharedLock)
{
    const CEmptyMetadata metadata;
    TDynamicCollection<CStringInfo, IConstStringInfo> infos;
    infos.Add(CStringInfo("first", "one", "alpha", &metadata));
    infos.Add(CStringInfo("second", nullptr, "beta"));
    // The descriptor's metadata link is not cloned: point it at ours again.
    infos[0].TakeMetadata(&metadata, 0);

    CEventLog log;
    CLoggingLock lock(log);
    CInputStrings strings(infos, &lock);
    EXPECT_TRUE(log.entries.empty()) << "the first values are stored before the lock is set";

    ASSERT_EQ(strings.GetCount(), 2);
    auto& first = *strings.GetAt(0);
    EXPECT_STREQ(first.GetInfo().GetName(), "first");
    EXPECT_STREQ(first.GetInfo().GetComment(), "one");
    EXPECT_NE(&first.GetInfo(), infos.GetAt(0));
    EXPECT_EQ(first.GetInfo().GetMetadata(), &metadata) << "metadata is referred to, not copied";
    EXPECT_EQ(OwnedText(first.GetValue()), "alpha");
    // One read gives exactly one lock and unlock pair. The calls to GetCount, GetInfo and
    // GetMetadata before it added nothing to the log.
    EXPECT_EQ(log.entries, (Strings{"lock", "unlock"}));
    EXPECT_EQ(OwnedText(strings.GetAt(1)->GetValue()), "beta");

    // The values are dirty although nothing has been set yet, and the reads above did not clear
    // the mark.
    EXPECT_TRUE(strings[0].IsDirty());
    EXPECT_TRUE(strings[1].IsDirty());
    ASSERT_NE(strings[1].GetCurrentItem(), nullptr);
    // One reference is left after the read of "beta", so reading a value leaves no reference
    // behind.
    EXPECT_EQ(strings[1].GetCurrentItem()->GetRefCount(), 1);

    // The collection hands out the writable interface.
    strings.GetAt(1)->SetValue("gamma");
    EXPECT_EQ(OwnedText(strings[1].GetValue()), "gamma");
}

TEST(InputCollectionsTest, CurveAndPropertyFactoriesHoldClonesOfTheDefaults)
{
    int alive = 0;
    {
        const CCountedFunction function(2.0, alive);
        TDynamicCollection<CCurveInfo, IConstCurveInfo> curveInfos;
        curveInfos.Add(CCurveInfo("curve", nullptr, Param("x"), Param("y"), &function));
        CInputCurves curves(curveInfos, nullptr);
        ASSERT_EQ(curves.GetCount(), 1);
        // The descriptors and the curve hold clones of their own by now, so the test checks the
        // growth by one and not an absolute count.
        const int before = alive;
        std::unique_ptr<const Velmo::Math::IFunction> copy(curves.GetAt(0)->GetValue());
        EXPECT_EQ(alive, before + 1);
        EXPECT_NE(copy.get(), &curveInfos.GetAt(0)->GetDefaultFunction());
        // The clone keeps the factor 2.0 of the original, so 3.0 gives 6.0.
        EXPECT_EQ(copy->Evaluate(3.0), 6.0);
    }
    // Leaving the block destroyed the copy, the curves, the descriptors and the source function. A
    // count of zero shows that each clone was freed too.
    EXPECT_EQ(alive, 0);

    TDynamicCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> propertyInfos;
    propertyInfos.Resize(2);
    propertyInfos[0].SetName("a");
    propertyInfos[0].SetDefaultValue(CNumberPropertyValue(7));
    propertyInfos[1].SetDefaultValue(CNumberPropertyValue(9));
    CInputCustomProperties properties(propertyInfos, nullptr);
    ASSERT_EQ(properties.GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<const IDynamicPropertyValue> value(properties.GetAt(i)->GetValue());
        EXPECT_TRUE(value->IsEqual(propertyInfos.GetAt(i)->GetDefaultValue()));
    }
    EXPECT_STREQ(properties.GetAt(0)->GetInfo().GetName(), "a");
}

TEST(InputCollectionsTest, ACoreWithoutObjectsGivesEmptyCollections)
{
    TDynamicCollection<CSurfaceInfo, IConstSurfaceInfo> noInfos;
    CInputSurfaces surfaces(noInfos, nullptr);
    // A collection without descriptors is valid and has count 0, here also with a null lock.
    EXPECT_EQ(surfaces.GetCount(), 0);

    TDynamicCollection<CStringInfo, IConstStringInfo> noStrings;
    CObjectValues<const char*, char[]> noValues;
    COutputStrings outputs(noStrings, noValues, nullptr);
    EXPECT_EQ(outputs.GetCount(), 0);
}

TEST(OutputCollectionsTest, FactoriesReferToTheCoresObjectsAndCopyUnderTheLock)
{
    TDynamicCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> infos;
    infos.Resize(2);
    infos[1].SetName("meter");
    CObjectValues<const IDynamicPropertyValue&, CNumberPropertyValue> values;
    values.objects.push_back(std::make_unique<CNumberPropertyValue>(1));
    values.objects.push_back(std::make_unique<CNumberPropertyValue>(2));

    CEventLog log;
    CLoggingLock lock(log);
    COutputCustomProperties outputs(infos, values, &lock);
    // Building the output collection takes no lock, so the single pair logged at the end belongs
    // to the one GetValue call.
    EXPECT_TRUE(log.entries.empty());
    ASSERT_EQ(outputs.GetCount(), 2);
    EXPECT_STREQ(outputs.GetAt(1)->GetInfo().GetName(), "meter");
    EXPECT_TRUE(outputs[0].IsDirty());

    // The core changes its object in place; the next read sees it.
    values.objects[1]->number = 42;
    // Reads 42 and not the 2 present at construction, because the output refers to the core's
    // object. The result is still a separate copy for the caller to free.
    std::unique_ptr<const IDynamicPropertyValue> copy(outputs.GetAt(1)->GetValue());
    EXPECT_NE(copy.get(), values.objects[1].get());
    EXPECT_TRUE(copy->IsEqual(CNumberPropertyValue(42)));
    EXPECT_EQ(log.entries, (Strings{"lock", "unlock"}));
}

TEST(OutputCollectionsTest, StringFactoriesFollowTheCoresText)
{
    TDynamicCollection<CStringInfo, IConstStringInfo> infos;
    infos.Add(CStringInfo("status"));
    CObjectValues<const char*, char[]> values;
    // The buffer has 8 chars, so "busy" and its terminator fit when written over "idle". The text
    // must change in place, since the output keeps following this address.
    values.objects.push_back(std::unique_ptr<char[]>(new char[8]{'i', 'd', 'l', 'e', 0}));
    COutputStrings outputs(infos, values, nullptr);
    EXPECT_EQ(OwnedText(outputs.GetAt(0)->GetValue()), "idle");
    std::strcpy(values.objects[0].get(), "busy");
    EXPECT_EQ(OwnedText(outputs.GetAt(0)->GetValue()), "busy");
}

TEST(SecondaryOutputParamsTest, StartAtTheirDefaultsAndNotifyOnlyRealChanges)
{
    TDynamicCollection<CParamInfo, IConstParamInfo> infos;
    infos.Add(Param("level", 2.5));
    infos.Add(Param("peak", 1.0));
    CSecondaryOutputParams params;
    // The collection is empty until Init creates one parameter for each descriptor.
    EXPECT_EQ(params.GetCount(), 0);
    params.Init(infos);
    ASSERT_EQ(params.GetCount(), 2);
    EXPECT_STREQ(params.GetAt(0)->GetInfo().GetName(), "level");
    EXPECT_EQ(params.GetAt(0)->GetValue(), 2.5);
    EXPECT_EQ(params.GetAt(1)->GetValue(), 1.0);

    CFunctionCommand first;
    CFunctionCommand second;
    params[0].GetValueChangedEvent().AddListener(first);
    params[1].GetValueChangedEvent().AddListener(second);
    class CValues : public IConstValueVector<double>
    {
    public:
        int GetCount() const override { return int(numbers.size()); }
        double GetValue(int index) const override { return numbers[size_t(index)]; }
        std::vector<double> numbers;
    } values;
    // The first value equals the default 2.5 and raises no event. The second goes from 1.0 to 4.0
    // and raises one.
    values.numbers = {2.5, 4.0};
    params.Update(values);
    EXPECT_EQ(first.runs.load(), 0);
    EXPECT_EQ(second.runs.load(), 1);
    EXPECT_EQ(params.GetAt(1)->GetValue(), 4.0);

    // A core that reports fewer values leaves the rest alone.
    values.numbers = {3.0};
    params.Update(values);
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(params.GetAt(1)->GetValue(), 4.0);
    // The listeners are declared after params and so are destroyed before it. Removing them first
    // keeps the events from referring to dead objects.
    params[0].GetValueChangedEvent().RemoveListener(first);
    params[1].GetValueChangedEvent().RemoveListener(second);
}

} // namespace
