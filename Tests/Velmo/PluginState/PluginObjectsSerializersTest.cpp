/*
 * Writes parameters, strings, curves and output metadata through their collection serializers and
 * checks what a read does to items that are stored, missing, surplus, null, locked or of an
 * unknown class. Most tests write a source collection to a memory or XML object and read it into a
 * target holding other values, so that a read, kept or default value can be told apart. In a
 * complete stream a missing item falls to its default unless a lock protects it; a CPartialView
 * over the same data leaves it as it was. The curve tests also count live objects, and that count
 * must return to where it began.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Support/CaseName.h"
#include "Support/PartialView.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/PluginObjectsSerializers.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/CriticalSection.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Audio::Plugin;
using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CMTCaptureParam;
using DataModel::Objects::CMTSharedMetadata;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;
using DataModel::Objects::IConstCurveInfo;
using DataModel::Objects::IConstStringInfo;
using Velmo::Tests::CPartialView;

// A curve with one stored number; two classes so that a stored class can differ from the
// current one. `live` catches leaks and double frees.
class CTestCurveBase : public Math::IFunction
{
public:
    static inline int live = 0;
    CTestCurveBase() { ++live; }
    // An implicit copy would not raise the count while the destructor still lowers it, so each
    // Clone would throw the balance off.
    CTestCurveBase(const CTestCurveBase& other) : value(other.value) { ++live; }
    ~CTestCurveBase() override { --live; }
    // The argument is ignored, so Evaluate(0) reads back the stored number.
    double Evaluate(double) const override { return value; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return stream.WriteDouble("v", value); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return stream.ReadDouble("v", &value); }
    double value = 0.0;
};

class CTestCurveA : public CTestCurveBase
{
public:
    // GetTypeId returns this same string and the factory is registered under it, so that a type id
    // stored with a curve leads back to this class.
    static constexpr char ClassId[] = "{6A0C51E2-7F3B-4D19-A8C4-2E95B07D1F36}";
    explicit CTestCurveA(double v = 0.0) { value = v; }
    IFunction* Clone() const override { return new CTestCurveA(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

class CTestCurveB : public CTestCurveBase
{
public:
    static constexpr char ClassId[] = "{C1D8E0F4-5A62-4B37-9E0D-84F3A6B2C915}";
    explicit CTestCurveB(double v = 0.0) { value = v; }
    IFunction* Clone() const override { return new CTestCurveB(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

// SetUpTestSuite registers no factory for this id, so a stored item that names it cannot be made
// into an object.
constexpr char kUnregisteredClass[] = "{0F0F0F0F-1111-2222-3333-444444444444}";

using Params = TObjectsCollection<CMTCaptureParam, DataModel::ICaptureParam>;

// Each parameter has the default 1 and also starts at 1; tests that look for a reset or a kept
// value first set something else. The metadata goes to parameter 0 alone, which leaves the others
// as unlocked controls.
std::unique_ptr<Params> MakeParams(int count, const CMTSharedMetadata* metadata = nullptr)
{
    auto params = std::make_unique<Params>();
    params->SetSize(count);
    for (int i = 0; i < count; ++i)
    {
        CParamInfo info(2, 0.0, 10.0, 1.0, "P");
        (*params)[i].GetInfo().CopyFrom(&info);
        // Shared, not copied, so that the test sees what a read does to it.
        if (metadata != nullptr && i == 0)
            (*params)[i].GetInfo().TakeMetadata(metadata, 0);
        (*params)[i].SetValue(1.0);
    }
    return params;
}

// The list may be shorter than the collection, and the remaining parameters then keep their
// values, but it must not be longer.
void SetValues(Params& params, std::initializer_list<double> values)
{
    int i = 0;
    for (double v : values)
        params[i++].SetValue(v);
}

// Null leaves the attribute out altogether instead of storing an empty one.
Containers::CNamedAttributes MakeContext(const char* applicative)
{
    Containers::CNamedAttributes context;
    if (applicative != nullptr)
        context.SetValue("ApplicativeContext", applicative);
    return context;
}

// GoogleTest builds a new fixture object for each test, so liveAtStart holds the count from just
// before the body runs. TearDown comes after the body's locals are destroyed; a difference there
// means that a curve was leaked or freed twice in that test.
class PluginObjectsSerializersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Readers create a curve from its stored class id, so both classes need a factory before
        // the first curve is read.
        Runtime::RegisterFactory(CTestCurveA::ClassId, Math::IFunction::InterfaceId,
                                 Runtime::TObjectFactory<CTestCurveA, Math::IFunction>::GetFactory());
        Runtime::RegisterFactory(CTestCurveB::ClassId, Math::IFunction::InterfaceId,
                                 Runtime::TObjectFactory<CTestCurveB, Math::IFunction>::GetFactory());
    }
    void TearDown() override { EXPECT_EQ(CTestCurveBase::live, liveAtStart); }

    int liveAtStart = CTestCurveBase::live;
};

// ---- input parameters ----

TEST_F(PluginObjectsSerializersTest, ParamsRoundTripThroughXml)
{
    auto source = MakeParams(3);
    SetValues(*source, {2.5, 0.125, 9.0});
    Serialization::CXmlDataObject xml("Preset", 0);
    ASSERT_TRUE(xml.WriteObject("inputParams", CInputParamsSerializer(*source)));

    // ToString hands over the text, which is freed with delete[] straight after parsing and before
    // anything is read from the parsed object.
    char* text = nullptr;
    ASSERT_TRUE(xml.ToString(&text));
    Serialization::CXmlDataObject parsed("Preset", 0);
    ASSERT_TRUE(parsed.Parse(text, static_cast<std::size_t>(-1)));
    delete[] text;

    // The new target holds 1 everywhere, so none of the three expected values can be a leftover.
    auto target = MakeParams(3);
    CInputParamsSerializer reader(*target);
    ASSERT_TRUE(parsed.ReadObject("inputParams", reader));
    EXPECT_DOUBLE_EQ((*target)[0].GetValue(), 2.5);
    EXPECT_DOUBLE_EQ((*target)[1].GetValue(), 0.125);
    EXPECT_DOUBLE_EQ((*target)[2].GetValue(), 9.0);
}

// One pairing of a stored and a current count. The expected list needs one entry per current
// parameter: stored values run 2, 3, 4 and so on, 1 means reset to the default, and 7 means kept.
struct ParamsCountCase
{
    int stored;
    int current;
    bool partial;
    std::vector<double> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParamsCountCase. Without it a failure would print the case as raw bytes.
void PrintTo(const ParamsCountCase& c, std::ostream* os)
{
    *os << c.stored << " into " << c.current << (c.partial ? ", partial" : "");
}

class ParamsCountTest : public ::testing::TestWithParam<ParamsCountCase>
{
};

// Items are matched by index; the stored count plays no part.
TEST_P(ParamsCountTest, SurplusIgnoredMissingDefaultOrKept)
{
    const ParamsCountCase& c = GetParam();
    auto source = MakeParams(c.stored);
    for (int i = 0; i < c.stored; ++i)
        (*source)[i].SetValue(2.0 + i);
    Serialization::CMemDataObject child;
    ASSERT_TRUE(CInputParamsSerializer(*source).Serialize(child));

    // The view lies over the same data, so the two kinds of read differ in nothing but being
    // partial.
    const CPartialView partialChild(child);
    // The two operands have different types; the cast names the interface they share, so that the
    // conditional can bind a reference to either.
    const Serialization::IReadDataStream& stream =
        c.partial ? static_cast<const Serialization::IReadDataStream&>(partialChild) : child;

    auto target = MakeParams(c.current);
    // 7 is neither the default nor one of the stored values, which run from 2 to 6 at most.
    for (int i = 0; i < c.current; ++i)
        (*target)[i].SetValue(7.0);
    CInputParamsSerializer reader(*target);
    EXPECT_TRUE(reader.DeSerialize(stream));
    for (int i = 0; i < c.current; ++i)
        EXPECT_DOUBLE_EQ((*target)[i].GetValue(), c.expected[size_t(i)]) << "p" << i;
}

// With 5 stored and 3 current, the stored 5 and 6 are ignored. With 3 stored and 5 current, p3 and
// p4 are missing: they become 1 in the complete stream and stay 7 in the partial one.
INSTANTIATE_TEST_SUITE_P(Table, ParamsCountTest,
                         ::testing::Values(ParamsCountCase{5, 3, false, {2, 3, 4}},
                                           ParamsCountCase{3, 5, false, {2, 3, 4, 1, 1}},
                                           ParamsCountCase{3, 5, true, {2, 3, 4, 7, 7}}), Velmo::Tests::CaseName());

// The complete read returns false and yet has an effect: p0 goes from 4 to its default 1. The same
// empty data seen as partial is a success that changes nothing.
TEST_F(PluginObjectsSerializersTest, ParamsWithoutCountFailOnlyInCompleteStream)
{
    auto target = MakeParams(2);
    SetValues(*target, {4.0, 5.0});
    Serialization::CMemDataObject empty;
    CInputParamsSerializer reader(*target);
    EXPECT_FALSE(reader.DeSerialize(empty));
    EXPECT_DOUBLE_EQ((*target)[0].GetValue(), 1.0);

    // Set again because the failed read has already changed them.
    SetValues(*target, {4.0, 5.0});
    EXPECT_TRUE(reader.DeSerialize(CPartialView(empty)));
    EXPECT_DOUBLE_EQ((*target)[0].GetValue(), 4.0);
    EXPECT_DOUBLE_EQ((*target)[1].GetValue(), 5.0);
}

TEST_F(PluginObjectsSerializersTest, EmptyCollectionsWriteNothing)
{
    auto params = MakeParams(0);
    Serialization::CMemDataObject stream;
    EXPECT_TRUE(CInputParamsSerializer(*params).Serialize(stream));
    // Not even the count is written for zero parameters.
    EXPECT_EQ(stream.GetCount(), 0u);
}

// A stored NaN is outside input the parameter cannot hold: it counts as missing.
TEST_F(PluginObjectsSerializersTest, StoredNaNCountsAsMissing)
{
    // Written by hand, so that the NaN gets into the stream without passing through a parameter.
    Serialization::CMemDataObject stream;
    stream.WriteInt("count", 2);
    stream.WriteDouble("p0", std::nan(""));
    stream.WriteDouble("p1", 3.0);
    auto target = MakeParams(2);
    // With 4 in place beforehand, the expected 1 shows that p0 was reset to its default and not
    // merely left alone.
    SetValues(*target, {4.0, 5.0});
    CInputParamsSerializer(*target).DeSerialize(stream);
    EXPECT_DOUBLE_EQ((*target)[0].GetValue(), 1.0);
    EXPECT_DOUBLE_EQ((*target)[1].GetValue(), 3.0);
}

// A parameter locked for presets keeps its value in a preset, stored or not; the host state
// (no applicative context) restores it.
TEST_F(PluginObjectsSerializersTest, LockedParamKeepsValueInPresetContext)
{
    CMTSharedMetadata metadata;
    // The returned pointer refers to the attribute inside the metadata that source and target
    // share, so setting it to 1 locks parameter 0 in both.
    DataModel::Objects::CMTCaptureParam* locked = CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    locked->SetValue(1.0);
    auto source = MakeParams(2, &metadata);
    SetValues(*source, {8.0, 6.0});

    // The cast gives both entries the type const char*, which the deduced initializer list needs;
    // a bare nullptr would not compile here.
    for (const char* applicative : {"Preset", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(applicative ? applicative : "(none)");
        const Containers::CNamedAttributes context = MakeContext(applicative);
        Serialization::CMemDataObject stream(&context);
        CInputParamsSerializer(*source).Serialize(stream);
        // The false makes this a complete stream without content, so an unlocked parameter read
        // from it falls to its default 1.
        Serialization::CEmptyDataObject missing(&context, false);

        auto target = MakeParams(2, &metadata);
        SetValues(*target, {3.0, 3.0});
        CInputParamsSerializer(*target).DeSerialize(stream);
        // The source holds 8 and the target 3: the preset read leaves the locked 3, while the host
        // read takes the 8. Parameter 1 is not locked and takes 6 both times.
        EXPECT_DOUBLE_EQ((*target)[0].GetValue(), applicative ? 3.0 : 8.0);
        EXPECT_DOUBLE_EQ((*target)[1].GetValue(), 6.0);

        SetValues(*target, {3.0, 3.0});
        CInputParamsSerializer(*target).DeSerialize(missing);
        EXPECT_DOUBLE_EQ((*target)[0].GetValue(), applicative ? 3.0 : 1.0);
        EXPECT_DOUBLE_EQ((*target)[1].GetValue(), 1.0);
        // Locked again for the next pass, since the reads work on the shared metadata.
        locked->SetValue(1.0);
    }
}

// ---- input strings ----

struct StringsFixture
{
    StringsFixture(int count)
    {
        infos.Resize(count);
        for (int i = 0; i < count; ++i)
            infos[i] = CStringInfo("Text", "", "default");
        strings = std::make_unique<Factories>(infos, &lock);
    }
    using Factories = TMTRefCountCaptureObjectFactories<const char*, IConstStringInfo, CStringInfo>;
    // GetValue returns an array that the caller must free with delete[]. A null is turned into a
    // visible text, because building a std::string from a null pointer is undefined.
    std::string Value(int i)
    {
        std::unique_ptr<const char[]> text((*strings)[i].GetValue());
        return text ? text.get() : "(null)";
    }
    // The lock and infos are used to build strings, so they are declared first; members are
    // destroyed in reverse order, and strings goes while both still exist.
    System::CCriticalSection lock;
    Audio::DSP::TDynamicCollection<CStringInfo, IConstStringInfo> infos;
    std::unique_ptr<Factories> strings;
};

TEST_F(PluginObjectsSerializersTest, StringsRoundTripAndMissingItems)
{
    StringsFixture source(2);
    (*source.strings)[0].SetValue("first");
    (*source.strings)[1].SetValue("second");
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(CInputStringsSerializer(*source.strings).Serialize(stream));
    // Item 1 is now a gap inside the stored range, while item 2 was never stored. Both must end at
    // the default and not at the target's earlier text.
    stream.Remove("s1");

    StringsFixture target(3);
    for (int i = 0; i < 3; ++i)
        (*target.strings)[i].SetValue("mine");
    EXPECT_TRUE(CInputStringsDeSerializer(*target.strings).DeSerialize(stream));
    EXPECT_EQ(target.Value(0), "first");
    EXPECT_EQ(target.Value(1), "default");
    EXPECT_EQ(target.Value(2), "default");

    Serialization::CMemDataObject changes;
    // One item and no count are enough for a partial stream; item 0, which is not in it, keeps its
    // text.
    changes.WriteString("s2", "changed");
    (*target.strings)[0].SetValue("mine");
    EXPECT_TRUE(CInputStringsDeSerializer(*target.strings).DeSerialize(CPartialView(changes)));
    EXPECT_EQ(target.Value(0), "mine");
    EXPECT_EQ(target.Value(2), "changed");
}

// ---- typed objects (curves) ----

using CurveFactories = TMTRefCountCaptureObjectFactories<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

struct CurvesFixture
{
    // The default curve is CTestCurveA(-1), a number that no test stores, so a reset can be
    // recognised by its value. With reference set, all infos share one metadata object that marks
    // the curves as references.
    explicit CurvesFixture(int count, bool reference = false)
    {
        if (reference)
            metadata.AddIsReferenceAttribute()->SetValue(1.0);
        infos.Resize(count);
        for (int i = 0; i < count; ++i)
        {
            CTestCurveA defaultCurve(-1.0);
            CCurveInfo info("Curve", "", CParamInfo(), CParamInfo(), &defaultCurve);
            if (reference)
                info.TakeMetadata(&metadata, 0);
            infos[i] = info;
        }
        curves = std::make_unique<CurveFactories>(infos, &lock);
    }
    // Class id and value of curve i.
    std::pair<std::string, double> Value(int i)
    {
        // The caller owns the object that GetValue returns; if it were not freed here, the live
        // count would not balance. It is used without a null check, so curve i must hold a value.
        std::unique_ptr<Math::IFunction> f((*curves)[i].GetValue());
        return {f->GetTypeId(), f->Evaluate(0)};
    }
    void Set(int i, const Math::IFunction& f) { (*curves)[i].SetValue(f); }

    // Declared before infos and curves, which depend on it, so that it is destroyed after them.
    CMTSharedMetadata metadata;
    System::CCriticalSection lock;
    Audio::DSP::TDynamicCollection<CCurveInfo, IConstCurveInfo> infos;
    std::unique_ptr<CurveFactories> curves;
};

// Records what an object-collection reader reports.
class CRecordingCallback : public IPostCreateCallBack<Math::IFunction, IConstCurveInfo>
{
public:
    // Keeps the address and not a copy, so that a test can check that the reader passed the
    // collection's own info.
    void Connect(const IConstCurveInfo& info) override { connected.push_back(&info); }
    // Keeps the class id and not the pointer, so the record stays usable whatever becomes of the
    // object.
    void Execute(Math::IFunction* value) override { created.push_back(value->GetTypeId()); }
    void ItemDone(int index, Math::IFunction* value) override
    {
        // A null value is recorded as NaN, which compares unequal to everything, so it cannot pass
        // for an expected number.
        done.emplace_back(index, value != nullptr ? value->Evaluate(0) : std::nan(""));
    }
    std::vector<const IConstCurveInfo*> connected;
    std::vector<std::string> created;
    std::vector<std::pair<int, double>> done;
};

TEST_F(PluginObjectsSerializersTest, CurvesRoundTripThroughXmlWithTypedItems)
{
    CurvesFixture source(2);
    source.Set(0, CTestCurveA(0.25));
    // The target's curves start as CTestCurveA, so item 0 is read over its own class and item 1
    // over another.
    source.Set(1, CTestCurveB(0.75));
    Serialization::CXmlDataObject xml("Preset", 0);
    ASSERT_TRUE(xml.WriteObject("inputCurves", CInputCurvesSerializer(*source.curves)));

    CurvesFixture target(2);
    CRecordingCallback callback;
    CInputCurvesDeSerializer reader(*target.curves, &callback);
    ASSERT_TRUE(xml.ReadObject("inputCurves", reader));
    EXPECT_EQ(target.Value(0), std::make_pair(std::string(CTestCurveA::ClassId), 0.25));
    EXPECT_EQ(target.Value(1), std::make_pair(std::string(CTestCurveB::ClassId), 0.75));
    // A non-reference curve is always made anew, even of its current class.
    EXPECT_EQ(callback.created, (std::vector<std::string>{CTestCurveA::ClassId, CTestCurveB::ClassId}));
    ASSERT_EQ(callback.connected.size(), 2u);
    EXPECT_EQ(callback.connected[1], &(*target.curves)[1].GetInfo());
    // Items are reported in index order and after their content was read: a newly made curve would
    // still evaluate to 0.
    EXPECT_EQ(callback.done, (std::vector<std::pair<int, double>>{{0, 0.25}, {1, 0.75}}));
}

// A reference curve whose stored class is its current one reads into (a copy of) its value
// without a new object; another class replaces it.
TEST_F(PluginObjectsSerializersTest, ReferenceCurveReusesValueOfSameClass)
{
    CurvesFixture source(2);
    source.Set(0, CTestCurveA(0.5));
    source.Set(1, CTestCurveB(0.5));
    Serialization::CMemDataObject stream;
    CInputCurvesSerializer(*source.curves).Serialize(stream);

    CurvesFixture target(2, true);
    // Both start as CTestCurveA(0): item 0 matches its stored class and is reused, item 1 does not
    // and has to be replaced. The stored 0.5 shows that the content was read in both cases.
    target.Set(0, CTestCurveA(0.0));
    target.Set(1, CTestCurveA(0.0));
    CRecordingCallback callback;
    EXPECT_TRUE(CInputCurvesDeSerializer(*target.curves, &callback).DeSerialize(stream));
    EXPECT_EQ(callback.created, std::vector<std::string>{CTestCurveB::ClassId});
    EXPECT_EQ(target.Value(0), std::make_pair(std::string(CTestCurveA::ClassId), 0.5));
    EXPECT_EQ(target.Value(1), std::make_pair(std::string(CTestCurveB::ClassId), 0.5));
}

// What one stored item does to a curve holding CTestCurveB(3), in a complete and in a partial
// stream. The default value is CTestCurveA(-1).
struct TypedItemCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Writes the fields of the single item obj0; what it leaves out is often the point of the
    // case.
    void (*store)(Serialization::IWriteDataStream& item);
    bool partial;
    std::pair<std::string, double> expected;
};

// A null item leaves the current curve in place, in a complete stream as well as in a partial one.
void StoreNull(Serialization::IWriteDataStream& item) { item.WriteBool("isNull", true); }
// No object can be made for this type, so a complete stream gives the default and a partial one
// keeps the current curve.
void StoreUnknownClass(Serialization::IWriteDataStream& item)
{
    item.WriteBool("isNull", false);
    item.WriteString("type", kUnregisteredClass);
}
// Stores the number under the plain name "content", without the class id in the name, and the
// reader must accept that form too.
void StorePlainContent(Serialization::IWriteDataStream& item)
{
    item.WriteBool("isNull", false);
    item.WriteString("type", CTestCurveA::ClassId);
    CTestCurveA value(4.0);
    item.WriteObject("content", value);
}
// The class is registered, so an object can be made, but there is nothing to fill it with. The
// table expects the default -1 and not the 0 of an object that was made and left unread.
void StoreUnreadableContent(Serialization::IWriteDataStream& item)
{
    item.WriteBool("isNull", false);
    item.WriteString("type", CTestCurveA::ClassId);
}
// The type alone is not enough: without isNull a complete stream gives the default curve.
void StoreNoIsNull(Serialization::IWriteDataStream& item) { item.WriteString("type", CTestCurveA::ClassId); }

// Wraps a store function as a serializable object, because WriteObject takes one of those to write
// a nested item.
struct CItemWriter : Serialization::ISerialize
{
    explicit CItemWriter(void (*store)(Serialization::IWriteDataStream&)) : store(store) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        store(stream);
        return true;
    }
    void (*store)(Serialization::IWriteDataStream&);
};

void PrintTo(const TypedItemCase& c, std::ostream* os) { *os << c.name; }

class TypedItemTest : public ::testing::TestWithParam<TypedItemCase>
{
};

TEST_P(TypedItemTest, ItemGivesExpectedValue)
{
    // This suite does not derive from PluginObjectsSerializersTest and so makes its own leak
    // check. The inner block destroys the target before the counts are compared.
    const int liveAtStart = CTestCurveBase::live;
    {
        // The other suite's setup may not have run, for example under a test filter. CTestCurveA
        // is enough, as no stored item here names CTestCurveB.
        Runtime::RegisterFactory(CTestCurveA::ClassId, Math::IFunction::InterfaceId,
                                 Runtime::TObjectFactory<CTestCurveA, Math::IFunction>::GetFactory());
        const TypedItemCase& c = GetParam();
        Serialization::CMemDataObject complete;
        complete.WriteInt("count", 1);
        complete.WriteObject("obj0", CItemWriter(c.store));
        const CPartialView partial(complete);
        const Serialization::IReadDataStream& in = c.partial
                                                       ? static_cast<const Serialization::IReadDataStream&>(partial)
                                                       : complete;

        CurvesFixture target(1);
        // Differs from the default in both class and number, so a kept curve cannot be mistaken
        // for a reset one.
        target.Set(0, CTestCurveB(3.0));
        CInputCurvesDeSerializer(*target.curves).DeSerialize(in);
        EXPECT_EQ(target.Value(0), c.expected);
    }
    EXPECT_EQ(CTestCurveBase::live, liveAtStart);
}

// Strings and not char arrays, to match the first half of the pair that CurvesFixture::Value
// returns.
const std::string kA = CTestCurveA::ClassId;
const std::string kB = CTestCurveB::ClassId;

INSTANTIATE_TEST_SUITE_P(
    Table, TypedItemTest,
    ::testing::Values(TypedItemCase{"NullComplete", StoreNull, false, {kB, 3.0}},
                      TypedItemCase{"NullPartial", StoreNull, true, {kB, 3.0}},
                      TypedItemCase{"UnknownComplete", StoreUnknownClass, false, {kA, -1.0}},
                      TypedItemCase{"UnknownPartial", StoreUnknownClass, true, {kB, 3.0}},
                      TypedItemCase{"PlainContent", StorePlainContent, false, {kA, 4.0}},
                      TypedItemCase{"UnreadableComplete", StoreUnreadableContent, false, {kA, -1.0}},
                      TypedItemCase{"UnreadablePartial", StoreUnreadableContent, true, {kB, 3.0}},
                      TypedItemCase{"NoIsNullComplete", StoreNoIsNull, false, {kA, -1.0}}),
    [](const ::testing::TestParamInfo<TypedItemCase>& info) { return std::string(info.param.name); });

// In a partial stream an item without "type" updates the current value in place.
TEST_F(PluginObjectsSerializersTest, PartialItemWithoutTypeUpdatesCurrentValue)
{
    Serialization::CMemDataObject changes;
    struct CContentOnly : Serialization::ISerialize
    {
        bool Serialize(Serialization::IWriteDataStream& item) const override
        {
            CTestCurveB value(9.0);
            // The content name is derived from the class id. The item has no type, so this name is
            // what ties the number to CTestCurveB, the class the target holds; the curve then goes
            // from 3 to 9.
            return item.WriteObject(Serialization::Detail::TypedContentName(CTestCurveB::ClassId).GetCString(),
                                    value);
        }
    };
    changes.WriteObject("obj0", CContentOnly());
    CurvesFixture target(1);
    target.Set(0, CTestCurveB(3.0));
    EXPECT_TRUE(CInputCurvesDeSerializer(*target.curves).DeSerialize(CPartialView(changes)));
    EXPECT_EQ(target.Value(0), std::make_pair(kB, 9.0));
}

// A missing child ("count" absent) resets every curve when rerun on an empty stream.
TEST_F(PluginObjectsSerializersTest, EmptyStreamResetsCurvesToDefault)
{
    CurvesFixture target(2);
    target.Set(0, CTestCurveB(3.0));
    target.Set(1, CTestCurveB(3.0));
    // The second argument tells complete from partial. The complete read returns false but still
    // resets both curves to CTestCurveA(-1).
    Serialization::CEmptyDataObject empty(nullptr, false);
    EXPECT_FALSE(CInputCurvesDeSerializer(*target.curves).DeSerialize(empty));
    EXPECT_EQ(target.Value(0), std::make_pair(kA, -1.0));
    EXPECT_EQ(target.Value(1), std::make_pair(kA, -1.0));

    // Set again because the read above has replaced it; the partial read must then succeed and
    // keep the 3.
    target.Set(0, CTestCurveB(3.0));
    Serialization::CEmptyDataObject partialEmpty(nullptr, true);
    EXPECT_TRUE(CInputCurvesDeSerializer(*target.curves).DeSerialize(partialEmpty));
    EXPECT_EQ(target.Value(0), std::make_pair(kB, 3.0));
}

// ---- output parameters ----

TEST_F(PluginObjectsSerializersTest, OutputParamsStoreOnlyMetadata)
{
    CMTSharedMetadata metadata;
    DataModel::Objects::CMTCaptureParam* locked = CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    locked->SetValue(1.0);
    // Only the first of the two outputs gets metadata, so the second shows that an output without
    // any leaves no entry.
    TObjectsCollection<CMTCaptureParam, DataModel::IConstCaptureParam> outputs;
    outputs.SetSize(2);
    const CParamInfo outInfo(2, 0.0, 10.0, 1.0, "Out");
    outputs[0].GetInfo().CopyFrom(&outInfo);
    outputs[0].GetInfo().TakeMetadata(&metadata, 0);
    // Gives the output a value other than the default, so that the absence of "p0" shows that
    // values are not stored.
    outputs[0].SetValue(5.0);
    Serialization::CMemDataObject stream;
    EXPECT_TRUE(COutputParamsMetadataSerializer(outputs).Serialize(stream));
    EXPECT_TRUE(stream.HasValue("p0.meta"));
    EXPECT_FALSE(stream.HasValue("p0"));
    EXPECT_FALSE(stream.HasValue("p1"));
    EXPECT_FALSE(stream.HasValue("count"));

    // Cleared after writing, so the 1 found after the read must have come from the stream.
    locked->SetValue(0.0);
    EXPECT_TRUE(COutputParamsMetadataSerializer(outputs).DeSerialize(stream));
    EXPECT_DOUBLE_EQ(locked->GetValue(), 1.0);
}

} // namespace
