// The mux function a multi-curve link takes from "mux_function".

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Velmo/AppEngine/ModelFactory/MuxFunctions.h"
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionsOperation.h"

namespace
{

using namespace Velmo;
namespace FL = Math::FunctionsLibrary;

// An attribute text, the class of operation the link must end up with, and two results worked out
// by hand.
struct SMuxCase
{
    const char* text; // null: no attribute
    const char* classId;
    // For the sources 6, 2 and 1, applied from left to right: the difference is 6-2-1 = 3 and the
    // division 6/2/1 = 3.
    double of6And2And1;
    // The first slot has no function and counts as 0, so the difference is 0-2 = -2 and the
    // division 0/2 = 0.
    double ofNullAnd2;
};

TEST(MuxFunctions, TheAttributeChoosesTheLinksOperation)
{
    const char* sum = Math::TFunctionsOperation<&FL::Sum>::ClassId;
    // Only the four exact signs choose an operation. Other texts, even " +" with its leading
    // space, end in the sum, just like a missing attribute.
    const SMuxCase cases[] = {
        {"+", sum, 9, 2},
        {"-", Math::TFunctionsOperation<&FL::Difference>::ClassId, 3, -2},
        {"*", Math::TFunctionsOperation<&FL::Product>::ClassId, 12, 0},
        {"/", Math::TFunctionsOperation<&FL::Division>::ClassId, 3, 0},
        {"x", sum, 9, 2},
        {"add", sum, 9, 2},
        {"", sum, 9, 2},
        {" +", sum, 9, 2},
        {nullptr, sum, 9, 2},
    };
    for (const SMuxCase& c : cases)
    {
        const std::string name = c.text != nullptr ? c.text : "(none)";
        Containers::CNamedAttributes attributes;
        if (c.text != nullptr)
            attributes.SetValue("mux_function", c.text);
        DataModel::Objects::CMultipleCaptureCurveLink link;
        AppEngine::ApplyMuxFunction(link, attributes);
        EXPECT_STREQ(link.GetOperation().GetTypeId(), c.classId) << name;

        // Evaluated over constant functions, as the link fills it with its sources.
        std::unique_ptr<Math::TNFunctionsAggregate<Math::IFunction>> operation(link.GetOperation().DoClone());
        // An operation without functions gives 0 for all four kinds, the product included.
        EXPECT_EQ(operation->Evaluate(0.5), 0.0) << name << ": empty";
        operation->SetCount(3);
        operation->SetFunction(0, new Math::CConstantFunction(6));
        operation->SetFunction(1, new Math::CConstantFunction(2));
        operation->SetFunction(2, new Math::CConstantFunction(1));
        EXPECT_EQ(operation->Evaluate(0.5), c.of6And2And1) << name;
        // Going down to 0 first drops the three functions, so that slot 0 is really empty once the
        // count is 2.
        operation->SetCount(0);
        operation->SetCount(2);
        operation->SetFunction(1, new Math::CConstantFunction(2));
        EXPECT_EQ(operation->Evaluate(0.5), c.ofNullAnd2) << name;
    }
    // An unknown text gives null here; it is ApplyMuxFunction that leaves the link with the sum.
    EXPECT_EQ(AppEngine::CreateMuxFunction("x"), nullptr);
    auto division = AppEngine::CreateMuxFunction("/");
    EXPECT_EQ(division->GetOwnership(), 0) << "made empty and borrowing";
    EXPECT_EQ(division->GetCount(), 0);
}

} // namespace
