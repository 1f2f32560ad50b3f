/*
 * Checks the classes that wrap library functions and constants as objects. A table pairs stored
 * class ids with the library function each class must compute; for each row an object is created
 * through the registry, cloned, stored and read back, and the copies are compared by their values
 * at fixed probe points. The stored form holds an isNull flag, a type id and a content child named
 * after that id. The remaining tests cover the constants' own reading rules, reuse of the object
 * already in the slot, corrupt records, and which interface a factory accepts when it destroys an
 * object.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Support/CaseName.h"
#include "ExpectValue.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FunctionObjectsTestLocal
{

namespace {

using namespace Velmo::Math;
using namespace Velmo::Serialization;
namespace FL = Velmo::Math::FunctionsLibrary;
using Velmo::Runtime::TInterfaceId;
using VelmoTests::SameValue;

// Passed as an argument to the constants: a result computed from it would be NaN too, so a plain
// value shows that the argument is ignored.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The values serve as indexes into the interfaces array of OnlyTheExactIdPairIsCreated, so both
// must keep the same order.
enum class EKind
{
    Function,
    Binary,
    Constant
};

// One registered class: its class id as stored, the interface it is offered through, and
// the library function it must compute (none for the constant classes).
struct SClassCase
{
    // Written out in the table instead of taken from the class, so a changed id makes creation
    // fail here, just as it would for data stored under the old id.
    const char* classId;
    EKind kind;
    // At most one of the two pointers is set. Both are null for a constant class, whose expected
    // result is storedValue.
    double (*unary)(double);
    double (*binary)(double, double);
};

// Row for a class with one argument; the binary pointer stays null so that Expected takes the
// unary one.
SClassCase U(const char* id, double (*f)(double))
{
    return {id, EKind::Function, f, nullptr};
}
// Row for a class with two arguments.
SClassCase B(const char* id, double (*f)(double, double))
{
    return {id, EKind::Binary, nullptr, f};
}

// The ids keep their mixed letter case because lookup goes by the exact text. A new row is a real
// check only if its function differs from the others at one of the probes below.
const SClassCase classCases[] = {
    {"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}", EKind::Function, nullptr, nullptr},
    {"{D21815E0-885C-4996-B493-90E08E953055}", EKind::Binary, nullptr, nullptr},
    {"{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}", EKind::Constant, nullptr, nullptr},
    U("{7D162F87-5903-4052-9DE6-1A40211A5812}", &FL::Abs),
    U("{BC7532AE-67AC-4498-9173-B49FBADBBCD8}", &FL::Ceil),
    U("{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}", &FL::Cos),
    U("{83C7C189-D7BB-4b92-899F-892D82545E44}", &FL::Cosh),
    U("{40211AEA-B310-4254-BE94-B7E5B99CE707}", &FL::Exp),
    U("{D40F8690-718C-4618-8C0F-0557C0DE4093}", &FL::Floor),
    U("{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}", &FL::FromdB),
    U("{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}", &FL::Identity),
    U("{7367BBAB-A156-48b9-A512-4F1912C56839}", &FL::Log),
    U("{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}", &FL::Negate),
    U("{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}", &FL::NormExp1),
    U("{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}", &FL::NormExp2),
    U("{F9CA1474-22AE-400b-AFC8-D9A077738A81}", &FL::NormExp3),
    U("{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}", &FL::NormExp),
    U("{10DF14BD-357A-4458-905B-369AD2FD8B21}", &FL::NormLog1),
    U("{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}", &FL::NormLog2),
    U("{7F4CF089-3DF2-40e4-83F3-736603B40160}", &FL::NormLog3),
    U("{94E073D9-BACD-49be-B08C-A70980F5E84E}", &FL::NormLog),
    U("{A5C847A7-CAE4-4950-AE75-F03245ACDAD9}", &FL::NormSymSquare),
    U("{4C6119FA-911C-4C11-80D8-9BA9BBE844DA}", &FL::NormSymSquareRoot),
    U("{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}", &FL::Not),
    U("{D5FB4F0A-614D-422e-877F-87FB9894ADCB}", &FL::Round),
    U("{9753A270-3E4D-48B8-AA98-37483A960268}", &FL::SignedSquare),
    U("{44A1E876-9610-4AF3-8684-D90A779E2E7B}", &FL::SignedSquareRoot),
    U("{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}", &FL::Sin),
    U("{07429AE8-D018-4df8-B2F3-C9534773818F}", &FL::Sinh),
    U("{F31A0DDB-1670-420a-AA0B-4AED41271DBC}", &FL::Square),
    U("{9BA5267D-D300-4315-8C25-BDF46423F139}", &FL::SquareRoot),
    U("{4E0F4888-B561-4e5a-9563-315B667D1E18}", &FL::Tan),
    U("{37350F24-0D6A-43ac-BAF2-EC78838DA237}", &FL::Tanh),
    U("{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}", &FL::TodB),
    B("{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}", &FL::And),
    B("{9038848C-7E52-4f6e-AE4A-ED90434DA85A}", &FL::Average),
    B("{4DBEFED1-6F7A-4A1A-9611-87AC7CB54F66}", &FL::BitValue),
    B("{B32E9916-D75D-4a9f-B240-C07B49A87E16}", &FL::Difference),
    B("{9704DD1D-629D-45ea-AB62-D54657D47EC9}", &FL::Distance),
    B("{B5669294-5F80-4c67-B405-5D4B61363532}", &FL::Division),
    B("{63B8D979-D152-438a-87B6-B48231AA2B6E}", &FL::Equality),
    B("{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}", &FL::GreaterThan),
    B("{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}", &FL::GreaterThanEqual),
    B("{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}", &FL::LowerThan),
    B("{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}", &FL::LowerThanEqual),
    B("{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}", &FL::Max),
    B("{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}", &FL::Min),
    B("{5300A115-1DD0-4694-B21A-6D6E1232AF8A}", &FL::Module),
    B("{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}", &FL::Modulo),
    B("{BA4B3571-18B4-41af-90BE-C43889CFB186}", &FL::NotEqual),
    B("{31547569-62DE-4f2d-817B-E272ACD7E188}", &FL::Or),
    B("{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}", &FL::Power),
    B("{6CD1764A-CCA1-4872-B522-E5D286388A08}", &FL::Product),
    B("{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}", &FL::Sum),
    B("{665E9CCB-3130-40d1-A010-CF45501EF826}", &FL::X),
    B("{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}", &FL::Y),
};

// The value given to the constant classes before they are copied or stored.
constexpr double storedValue = 2.5;

// Points at which two functions that differ anywhere in the library differ (the signed zero
// included: Ceil(-0.3) is -0, Round(-0.3) is +0).
const double unaryProbes[] = {-0.3, 0.7, 2.6, 0.0};
// The pair 2, 2 separates strict from non-strict comparisons, and the others vary order, sign and
// zero.
const double binaryProbes[][2] = {{0.3, 0.7}, {-2.5, 3.0}, {6.0, 1.0}, {2.0, 2.0}, {0.0, 1.0}};

// The three overloads let CheckRoundTrips sample whichever interface it is instantiated for.
// Values come in probe order, which Expected has to follow.
std::vector<double> Sample(const IFunction& f)
{
    std::vector<double> values;
    for (double x : unaryProbes)
        values.push_back(f.Evaluate(x));
    return values;
}
std::vector<double> Sample(const IBinaryFunction& f)
{
    std::vector<double> values;
    for (const auto& p : binaryProbes)
        values.push_back(f.Evaluate(p[0], p[1]));
    return values;
}
// A constant takes no arguments, so one value is the whole sample.
std::vector<double> Sample(const IConstant& c)
{
    return {c.GetValue()};
}

// What the case's class must compute at the probes.
std::vector<double> Expected(const SClassCase& c)
{
    // A class without a library function gets storedValue once per probe, so the sizes match those
    // of Sample: four values for a function, five for a binary function, one for a constant.
    std::vector<double> values;
    if (c.kind == EKind::Function)
        for (double x : unaryProbes)
            values.push_back(c.unary ? c.unary(x) : storedValue);
    else if (c.kind == EKind::Binary)
        for (const auto& p : binaryProbes)
            values.push_back(c.binary ? c.binary(p[0], p[1]) : storedValue);
    else
        values.push_back(storedValue);
    return values;
}

::testing::AssertionResult SameSamples(const std::vector<double>& expected, const std::vector<double>& actual)
{
    // Checked first because the loop below indexes both vectors by the size of the expected one.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sample count differs";
    // Stops at the first difference and adds the probe's index to the message, which identifies
    // the argument in the probe tables.
    for (size_t i = 0; i < expected.size(); ++i)
        if (auto same = SameValue(expected[i], actual[i]); !same)
            return same << " at probe " << i;
    return ::testing::AssertionSuccess();
}

// Does nothing when the object is of another class, so CheckRoundTrips can call it for each row
// without asking whether it is a constant.
void SetConstantValue(IFunction* f, double value)
{
    if (auto* c = dynamic_cast<CConstantFunction*>(f))
        c->SetValue(value);
}
// The same for the two-argument interface; the overload is chosen by the pointer's static type.
void SetConstantValue(IBinaryFunction* f, double value)
{
    if (auto* c = dynamic_cast<CConstantBinaryFunction*>(f))
        c->SetValue(value);
}
void SetConstantValue(IConstant* f, double value)
{
    if (auto* c = dynamic_cast<CConstant*>(f))
        c->SetValue(value);
}

template <class I>
I* CreateRegistered(const char* classId)
{
    return static_cast<I*>(Velmo::Runtime::CreateObject(classId, TInterfaceId<I>::Get()));
}

// Creates the class through the registry, clones it, stores it in the typed form and reads it
// back through the registry; every copy must compute what the class should.
template <class I>
void CheckRoundTrips(const SClassCase& c)
{
    const std::unique_ptr<I> made(CreateRegistered<I>(c.classId));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ(c.classId, made->GetTypeId());
    // Set before any copy is made, so that a clone or a read that loses the value shows up as
    // something other than 2.5.
    SetConstantValue(made.get(), storedValue);
    const std::vector<double> expected = Expected(c);
    EXPECT_TRUE(SameSamples(expected, Sample(*made))) << "as made";

    const std::unique_ptr<I> clone(made->Clone());
    ASSERT_NE(nullptr, clone);
    // Both pointers are owned here, so a Clone that returned the same object would also be deleted
    // twice.
    EXPECT_NE(made.get(), clone.get());
    EXPECT_STREQ(c.classId, clone->GetTypeId());
    EXPECT_TRUE(SameSamples(expected, Sample(*clone))) << "clone";

    CMemDataObject stored;
    ASSERT_TRUE(CTypeSerializer(made.get()).Serialize(stored));
    // "isNull", "type" and the content child, nothing else.
    EXPECT_EQ(3u, stored.GetCount());
    // The content child's name is derived from the class id, so it differs from class to class.
    EXPECT_TRUE(stored.HasValue(Velmo::Serialization::Detail::TypedContentName(c.classId).GetCString()));

    // Starts as null, so the reader has nothing to reuse and must create the object from the
    // stored type.
    I* loaded = nullptr;
    TRuntimeDeSerializer<I> reader(&loaded);
    ASSERT_TRUE(reader.DeSerialize(stored));
    // Takes ownership before the checks below, so a failing one does not leak the object.
    const std::unique_ptr<I> owned(loaded);
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ(c.classId, loaded->GetTypeId());
    EXPECT_TRUE(SameSamples(expected, Sample(*loaded))) << "read back";
}

class RegisteredClassTest : public ::testing::TestWithParam<SClassCase>
{
};

TEST_P(RegisteredClassTest, ClonesAndStoredFormRoundTripThroughTheRegistry)
{
    const SClassCase& c = GetParam();
    // The interface is a template argument fixed at compile time, so the row's kind selects one of
    // three instantiations at run time.
    switch (c.kind)
    {
    case EKind::Function: CheckRoundTrips<IFunction>(c); break;
    case EKind::Binary: CheckRoundTrips<IBinaryFunction>(c); break;
    case EKind::Constant: CheckRoundTrips<IConstant>(c); break;
    }
}

// Only the exact pair is found: another interface id or another letter case gives nothing.
TEST_P(RegisteredClassTest, OnlyTheExactIdPairIsCreated)
{
    const SClassCase& c = GetParam();
    const char* const interfaces[] = {IFunction::InterfaceId, IBinaryFunction::InterfaceId, IConstant::InterfaceId};
    // Taken from the array itself, so the loop below can compare pointers to tell the class's own
    // interface from the other two. Exactly one of the three pairs may be registered.
    const char* const own = interfaces[static_cast<int>(c.kind)];
    for (const char* interfaceId : interfaces)
        EXPECT_EQ(interfaceId == own, Velmo::Runtime::IsRegistered(c.classId, interfaceId)) << interfaceId;

    std::string lower(c.classId);
    // The cast to unsigned char is required because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // An id without capital letters would be unchanged, and the lookup after it would then prove
    // nothing.
    ASSERT_NE(lower, c.classId);
    EXPECT_EQ(nullptr, Velmo::Runtime::CreateObject(lower.c_str(), own));
}

// Both RegisteredClassTest tests run for each row of the table.
INSTANTIATE_TEST_SUITE_P(AllClasses, RegisteredClassTest, ::testing::ValuesIn(classCases), Velmo::Tests::CaseName());

TEST(ConstantsTest, GiveTheirValueWhateverTheArguments)
{
    // Zero, a huge negative number and NaN must all give the stored 2.5.
    const CConstantFunction f(2.5);
    for (double x : {0.0, -1e300, nan})
        EXPECT_EQ(2.5, f.Evaluate(x));
    EXPECT_EQ(-1.0, CConstantBinaryFunction(-1.0).Evaluate(nan, 3.0));
    EXPECT_EQ(4.0, CConstant(4.0).GetValue());
}

TEST(ConstantsTest, CloneIsIndependentOfItsSource)
{
    CConstantFunction source(1.0);
    std::unique_ptr<IFunction> clone(source.Clone());
    // The cast is valid because a clone has the class of its source. Changing the clone to 9 must
    // leave the source at 1, so the two share no state.
    static_cast<CConstantFunction*>(clone.get())->SetValue(9.0);
    EXPECT_EQ(1.0, source.Evaluate(0.0));
    EXPECT_EQ(9.0, clone->Evaluate(0.0));
}

// "value" read from full and partial streams, for each of the three classes.
TEST(ConstantsTest, ReadValueFollowsTheStreamsPartialFlag)
{
    enum EContent
    {
        Number,
        Missing,
        WrongType
    };
    // A full stream must hold a number: if it is missing or is text, the read fails and the value
    // becomes 0. A partial stream may leave it out, which succeeds and keeps the earlier 4.
    const struct
    {
        bool partial;
        EContent content;
        bool result;
        double value;
    } cases[] = {
        {false, Number, true, 9.0},    {false, Missing, false, 0.0}, {false, WrongType, false, 0.0},
        {true, Number, true, 9.0},     {true, Missing, true, 4.0},
    };
    for (const auto& c : cases)
    {
        // The second argument sets the partial flag that the readers ask the stream for.
        CIncrementalMemDataObject stream(nullptr, c.partial, nullptr);
        // The Missing case writes nothing, leaving the stream empty.
        if (c.content == Number)
            stream.WriteDouble("value", 9.0);
        else if (c.content == WrongType)
            stream.WriteString("value", "9");
        const std::string label = std::string(c.partial ? "partial" : "full") + " stream, case " +
                                  std::to_string(static_cast<int>(c.content));

        // Starts at 4, which is neither the stored 9 nor the 0 of a failed read, so the result
        // tells a read, a kept and a cleared value apart.
        CConstantFunction function(4.0);
        EXPECT_EQ(c.result, function.DeSerialize(stream)) << label;
        EXPECT_EQ(c.value, function.Evaluate(0.0)) << label;
        CConstantBinaryFunction binary(4.0);
        EXPECT_EQ(c.result, binary.DeSerialize(stream)) << label;
        EXPECT_EQ(c.value, binary.Evaluate(0.0, 0.0)) << label;
        CConstant constant(4.0);
        EXPECT_EQ(c.result, constant.DeSerialize(stream)) << label;
        EXPECT_EQ(c.value, constant.GetValue()) << label;
    }
}

TEST(TypedFormTest, NullIsStoredAsIsNullAloneAndReadsBackAsNull)
{
    CMemDataObject stored;
    ASSERT_TRUE(CTypeSerializer(nullptr).Serialize(stored));
    // A null object has neither a type nor content to store.
    EXPECT_EQ(1u, stored.GetCount());
    bool isNull = false;
    EXPECT_TRUE(stored.ReadBool("isNull", &isNull));
    EXPECT_TRUE(isNull);

    // The slot starts out filled, so the read has to clear it; a slot that was already null would
    // hide a reader that does nothing.
    IFunction* slot = new CConstantFunction(3.0);
    EXPECT_TRUE(TRuntimeDeSerializer<IFunction>(&slot).DeSerialize(stored));
    EXPECT_EQ(nullptr, slot);
}

TEST(TypedFormTest, AnObjectOfTheStoredClassIsReusedInPlace)
{
    CMemDataObject stored;
    const CConstantFunction source(7.0);
    ASSERT_TRUE(CTypeSerializer(&source).Serialize(stored));

    // Kept as a second pointer to compare addresses after the read.
    auto* held = new CConstantFunction(1.0);
    IFunction* slot = held;
    EXPECT_TRUE(TRuntimeDeSerializer<IFunction>(&slot).DeSerialize(stored));
    // The same address with the value changed from 1 to 7 shows that the object was read into and
    // not replaced, so other pointers to it stay valid.
    EXPECT_EQ(static_cast<IFunction*>(held), slot);
    EXPECT_EQ(7.0, slot->Evaluate(0.0));
    // Slot and held are the same object, so this single delete is enough.
    delete slot;
}

// Hand-made typed records, sound and corrupt, read as a function into a slot that holds a
// library function. A corrupt record fails the read and leaves either the untouched object
// or nothing in the slot.
TEST(TypedFormTest, CorruptRecordsFailTheRead)
{
    // The outcome depends on how far the read gets. If isNull or the type cannot be read, the old
    // object stays. Once a type naming a class other than the held one has been read, the old
    // object is given up, and a later failure leaves null.
    enum EOutcome
    {
        Unchanged,
        Null,
        Value
    };
    const char* const constantFunctionId = CConstantFunction::ClassId;
    // Writes the head of a record for an object that is not null; the content is added separately
    // so that a case can leave it out or spoil it.
    const auto withType = [](CMemDataObject& r, const char* type) {
        r.WriteBool("isNull", false);
        r.WriteString("type", type);
    };
    // The child's name is a parameter because the reader accepts both the name derived from the
    // class id and the plain "content". With asText the value has the wrong type, which a full
    // record must refuse.
    const auto valueContent = [](CMemDataObject& r, const char* name, bool asText) {
        CMemDataObject content;
        if (asText)
            content.WriteString("value", "7");
        else
            content.WriteDouble("value", 7.0);
        r.WriteObject(name, CMemDataObjectWriter(&content));
    };
    // Held as a string for the whole test because the build lambdas use it when the loop runs
    // them.
    const std::string encoded = Velmo::Serialization::Detail::TypedContentName(constantFunctionId).GetCString();
    // Each case builds its own record, so damage in one cannot reach the next. The first two are
    // sound and must give the value 7; the others each break one part of the record.
    const struct
    {
        const char* what;
        std::function<void(CMemDataObject&)> build;
        bool result;
        EOutcome outcome;
    } cases[] = {
        {"a sound record", [&](CMemDataObject& r) { withType(r, constantFunctionId); valueContent(r, encoded.c_str(), false); },
         true, Value},
        {"content under the plain name", [&](CMemDataObject& r) { withType(r, constantFunctionId); valueContent(r, "content", false); },
         true, Value},
        {"class of another interface",
         [&](CMemDataObject& r) { withType(r, CConstantBinaryFunction::ClassId); valueContent(r, encoded.c_str(), false); },
         false, Null},
        {"class of the constant", [&](CMemDataObject& r) { withType(r, CConstant::ClassId); }, false, Null},
        {"no content", [&](CMemDataObject& r) { withType(r, constantFunctionId); }, false, Null},
        {"content that is not an object",
         [&](CMemDataObject& r) { withType(r, constantFunctionId); r.WriteDouble(encoded.c_str(), 7.0); }, false, Null},
        {"value stored as text", [&](CMemDataObject& r) { withType(r, constantFunctionId); valueContent(r, encoded.c_str(), true); },
         false, Null},
        {"isNull stored as text", [&](CMemDataObject& r) { r.WriteString("isNull", "false"); r.WriteString("type", constantFunctionId); },
         false, Unchanged},
        {"no type", [&](CMemDataObject& r) { r.WriteBool("isNull", false); }, false, Unchanged},
        {"type stored as a number", [&](CMemDataObject& r) { r.WriteBool("isNull", false); r.WriteInt("type", 3); },
         false, Unchanged},
    };
    for (const auto& c : cases)
    {
        CMemDataObject record;
        c.build(record);
        // A clone, because the reader may replace what the slot holds and the loop deletes what is
        // left; the shared instance must not meet either fate.
        IFunction* const original = TFunction<&FL::Identity>::GetInstance()->Clone();
        IFunction* slot = original;
        EXPECT_EQ(c.result, TRuntimeDeSerializer<IFunction>(&slot).DeSerialize(record)) << c.what;
        // After the read, original serves for comparing addresses alone, as the slot may no longer
        // hold that object.
        switch (c.outcome)
        {
        case Unchanged: EXPECT_EQ(original, slot) << c.what; break;
        case Null: EXPECT_EQ(nullptr, slot) << c.what; break;
        case Value:
            // Ends the test if the slot is null, since the next two lines dereference it.
            ASSERT_NE(nullptr, slot) << c.what;
            EXPECT_STREQ(constantFunctionId, slot->GetTypeId()) << c.what;
            EXPECT_EQ(7.0, slot->Evaluate(0.0)) << c.what;
            break;
        }
        // Deleting null does nothing, so this one line serves all three outcomes.
        delete slot;
    }
}

TEST(FactoryTest, DestroyObjectOnlyAcceptsItsOwnInterface)
{
    // The cast reaches the factory type for exactly this class and interface, on which
    // DestroyObject is called.
    auto* factory = dynamic_cast<Velmo::Runtime::TObjectFactory<CConstant, IConstant>*>(
        Velmo::Runtime::TObjectFactory<CConstant, IConstant>::GetFactory());
    ASSERT_NE(nullptr, factory);
    IConstant* constant = new CConstant(1.0);
    // The refusal must leave the object alone: it is read on the next line and destroyed with the
    // right id after that, so a deletion here would be followed by a second one.
    EXPECT_FALSE(factory->DestroyObject(IFunction::InterfaceId, constant));
    EXPECT_EQ(1.0, constant->GetValue());
    EXPECT_TRUE(factory->DestroyObject(IConstant::InterfaceId, constant));
    // Null counts as destroyed, so callers need no check of their own.
    EXPECT_TRUE(factory->DestroyObject(IConstant::InterfaceId, nullptr));
    // This factory makes CConstant as IConstant, so a request for another class and interface
    // gives null.
    EXPECT_EQ(nullptr, factory->CreateObject(CConstantFunction::ClassId, IBinaryFunction::InterfaceId));
}

} // namespace

} // namespace FunctionObjectsTestLocal
