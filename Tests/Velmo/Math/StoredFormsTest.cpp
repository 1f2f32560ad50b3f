/*
 * Serialized objects are recorded as text and compared with the expected key names, types and
 * values, so renaming or retyping one of these stored keys fails here. Lines builds the expected
 * text of one nesting level and Typed wraps an object's content in its class record; both sort, so
 * the order in which keys are written does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Velmo/Math/Combinations.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionProxies.h"
#include "Velmo/Math/FunctionsComposition.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/SweptValues.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace {

using namespace Velmo::Math;
using Velmo::Serialization::Testing::Describe;
namespace FL = FunctionsLibrary;

// The recorder's form of an object: its lines sorted and joined with ';'.
std::string Lines(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : ";") + line;
    return text;
}

// The typed form of an object of class `classId` whose own content is `content`.
std::string Typed(const char* classId, std::vector<std::string> content)
{
    const std::string child = Velmo::Serialization::Detail::TypedContentName(classId).GetCString();
    return "{" +
           Lines({"Bool isNull=0", "String type=\"" + std::string(classId) + "\"",
                  "Object " + child + "={" + Lines(content) + "}"}) +
           "}";
}

TEST(StoredFormsTest, KeysAreWrittenAsStored)
{
    CSweptValues history;
    history.Reset(2);
    ASSERT_TRUE(history.AddPoint(1.5, 2));
    history.SetDefaultValue(-1);
    // One point in two slots: it sits in slot 0, the mask is 2 - 1 = 1 and the unused slot holds
    // zeros. Hexadecimal floats show the exact value: 0x1.8p+0 is 1.5 and 0x1p+1 is 2.
    EXPECT_EQ(Lines({"Int32 version=1",
                     "Object values={" +
                         Lines({"Int32 valueCount=2", "Float64 value0=0x1p+1", "Float64 value1=0x0p+0"}) + "}",
                     "Object times={" +
                         Lines({"Int32 timeCount=2", "Float64 time0=0x1.8p+0", "Float64 time1=0x0p+0"}) + "}",
                     "Int32 currentIndex=0", "Int32 mask=1", "Int32 pointsCount=1", "Float64 duration=0x0p+0",
                     "Float64 pointsPerSecond=0x0p+0", "Float64 defaultValue=-0x1p+0"}),
              Describe(history));

    CFunctionsComposition chain(2, 1);
    chain.SetFunction(0, new CConstantFunction(3));
    // Slot 1 was never set, so it is stored with the null flag alone, without a type or content.
    EXPECT_EQ(Lines({"Object functions={" +
                     Lines({"Int32 itemCount=2",
                            "Object item0=" + Typed(CConstantFunction::ClassId, {"Float64 value=0x1.8p+1"}),
                            "Object item1={Bool isNull=1}"}) +
                     "}"}),
              Describe(chain));

    // Default construction already fills the functions: identity for both inputs and the average
    // to combine them, none with content of its own.
    const CFunctionsCombination combination;
    const std::string identity = Typed(TFunction<&FL::Identity>::ClassId, {});
    EXPECT_EQ(Lines({"Object func1=" + identity, "Object func2=" + identity,
                     "Object combineFunction=" + Typed(TBinaryFunction<&FL::Average>::ClassId, {})}),
              Describe(combination));

    EXPECT_EQ(Lines({"Object value=" + identity}), Describe(CFunctionProxy()));
}

} // namespace
