/*
 * Checks formula objects that compute their value from other params, both built from skin text and
 * wired by hand. The skin tests parse a model, change a source param and read the formula back, or
 * compare the reported errors. A formula follows both the values and the captures of its sources,
 * so a cycle must be refused for either to settle. The last test binds sources directly to a
 * CFormulaParam and covers rebinding and Disconnect.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/ParametrizedCaptureObject.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Math/FormulaBuilders.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

using SFormulaModel = Tests::SModelFromText;

// The formula stands before the params it names, so binding cannot depend on the order of
// elements. With gain 3 and offset 1 it gives 3*2+1 = 7, and raising gain to 5 gives 11 without
// touching the formula.
TEST(FormulaTags, FormulaParamFollowsTheParamsItNames)
{
    SFormulaModel m("<FORMULA_PARAM id='f' formula='gain*2+offset' max='100' persistent='1'/>"
                    "<PARAM id='gain' max='10' default='3'/><PARAM id='offset' max='10' default='1'/>",
                    true);
    EXPECT_TRUE(m.ok) << m.Errors();
    auto* f = m.Find<DataModel::IConstCaptureParam>("f", DataModel::InterfaceIds::ConstCaptureParam);
    auto* gain = m.Find<DataModel::ICaptureParam>("gain", DataModel::InterfaceIds::CaptureParam);
    ASSERT_TRUE(f && gain);
    EXPECT_DOUBLE_EQ(f->GetValue(), 7);
    gain->SetValue(5);
    EXPECT_DOUBLE_EQ(f->GetValue(), 11);
    EXPECT_EQ(f->GetInfo().GetMax(), 100);
    // The persistent='1' attribute also puts the formula param among the model's persistent
    // objects.
    EXPECT_NE(m.model.GetPersistentObjects().Find("f"), nullptr);
}

// Each body must yield exactly one specific error followed by the closing fatal one. In
// "a+missing" the name that exists is not reported, and a string used as a number gets a different
// message from an unknown name.
TEST(FormulaTags, ErrorsAndUnboundIdentifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<FORMULA_PARAM formula='1'/>", "Cannot create param, id field is empty."},
        {"<FORMULA_PARAM id='f' formula='1+'/>", "Cannot create param, invalid formula."},
        {"<FORMULA_PARAM id='f' formula='a+missing'/><PARAM id='a' default='0'/>",
         "missing: Unknown identifier (object does not exist)."},
        {"<FORMULA_PARAM id='f' formula='s'/><STRING id='s'/>",
         "s: Unknown read only parameter identifier (wrong object type)."},
    };
    for (const auto& [body, error] : cases)
    {
        SFormulaModel m(body, false);
        EXPECT_FALSE(m.ok) << body;
        EXPECT_EQ(m.Errors(), std::string(error) + " | Fatal error: model parsing failed") << body;
    }
    // The pre-parse reports an invalid formula under the element's id.
    SFormulaModel pre("<FORMULA_PARAM id='f' formula='1+'/>", true);
    EXPECT_EQ(pre.Errors(), "f: cannot create object (invalid formula) | Fatal error: model parsing failed");
}

// A formula param that reaches itself, directly or through other formula objects, would feed
// every change of `k` back into its value and keep a capture of `k` forever: the binding
// that closes the cycle is refused, and the formula follows `k` alone. Valid chains, shared
// sources and long chains bind.
TEST(FormulaTags, FormulaParamCyclesAreNotBound)
{
    // p0 equals k and each later link adds 1, so p79, and with it a, equals k+79.
    std::string longChain = "<FORMULA_PARAM id='p0' formula='k'/>";
    for (int i = 1; i < 80; ++i)
        longChain += "<FORMULA_PARAM id='p" + std::to_string(i) + "' formula='p" + std::to_string(i - 1) + "+1'/>";
    longChain += "<FORMULA_PARAM id='a' formula='p79' max='1000'/>";
    struct SCase
    {
        std::string body;
        // Null marks a body without a cycle, for which the diagnostic log must stay empty.
        const char* refused; // the identifier of the refused binding, or none
        // A refused identifier counts as 0. With c(x) = a*x+k, c(1) is 0*1+k, hence factor 1. In
        // the shared-source row b is 2k and c(2) is b*2 = 4k, which makes 6k.
        double factor, offset; // a = factor * k + offset
    } cases[] = {
        {"<FORMULA_PARAM id='a' formula='a+k' max='1000'/>", "a", 1, 0},
        {"<FORMULA_PARAM id='a' formula='b+k' max='1000'/><FORMULA_PARAM id='b' formula='a*2'/>", "a", 1, 0},
        {"<FORMULA_PARAM id='a' formula='c(1)' max='1000'/><FORMULA_CURVE id='c' formula='a*x+k'/>", "a", 1, 0},
        {"<FORMULA_PARAM id='a' formula='b+c(2)' max='1000'/><FORMULA_PARAM id='b' formula='k*2' max='1000'/>"
         "<FORMULA_CURVE id='c' formula='b*x'/>",
         nullptr, 6, 0},
        {longChain, nullptr, 1, 79},
    };
    for (const SCase& c : cases)
    {
        CoreUtilities::CMemMessageLog diagnostics;
        // The diagnostic log is global, so it is set before the parse that binds the formulas. It
        // is reset before the first ASSERT, because an early return would leave it pointing to a
        // destroyed local.
        CoreUtilities::SetDiagnosticLog(&diagnostics);
        SFormulaModel m("<PARAM id='k' max='10' default='1'/>" + c.body, false);
        CoreUtilities::SetDiagnosticLog(nullptr);
        // Refusing a binding is reported but does not fail the model.
        ASSERT_TRUE(m.ok) << m.Errors();
        if (c.refused != nullptr)
        {
            ASSERT_EQ(diagnostics.GetEntries().size(), 1u) << c.body;
            EXPECT_EQ(diagnostics.GetEntries()[0].type, Core::IMessageLog::MessageError);
            EXPECT_EQ(std::string(diagnostics.GetEntries()[0].text.GetCString()),
                      std::string("a formula names '") + c.refused + "', which refers back to it: not bound");
        }
        else
            EXPECT_EQ(diagnostics.GetEntries().size(), 0u) << c.body.substr(0, 200);
        DataModel::IConstCaptureParam* a = m.ConstParam("a");
        ASSERT_NE(a, nullptr);
        // The repeated 7 and the return to 0 would expose feedback: a formula that added its own
        // last value would drift from factor*k+offset.
        for (int k : {3, 7, 7, 0, 5})
        {
            m.Param("k")->SetValue(k);
            EXPECT_DOUBLE_EQ(a->GetValue(), c.factor * k + c.offset) << c.body.substr(0, 200);
        }
        // One begin and one end on k must be enough to release a, also when two paths lead from k
        // to it.
        m.Param("k")->BeginCapture();
        EXPECT_TRUE(a->IsCapturing());
        m.Param("k")->EndCapture();
        EXPECT_FALSE(a->IsCapturing()) << c.body.substr(0, 200);
    }
}

// Binding copes with a source already in capture, and the formula counts as capturing until its
// last capturing source has ended.
TEST(FormulaParam, CapturesFollowItsSourcesAndEndOnDisconnect)
{
    auto* function = new Math::TParametrizedFunction<Math::IConstant>();
    Math::TParametrizedFunctionFormulaBuilder<Math::IConstant> builder(function);
    function->SetFunction(builder.Build("a+b"));
    AppEngine::CFormulaParam formula(function);
    DataModel::Objects::CCaptureParam a, b, c;
    a.GetInfo().SetMax(10);
    b.GetInfo().SetMax(10);
    a.SetValue(2);
    a.BeginCapture(); // capturing when bound
    formula.BindConstant("a", a);
    formula.BindConstant("b", b);
    EXPECT_TRUE(formula.IsCapturing());
    EXPECT_DOUBLE_EQ(formula.GetValue(), 2);
    // b begins before a ends, so the formula stays in capture without a gap.
    b.BeginCapture();
    a.EndCapture();
    EXPECT_TRUE(formula.IsCapturing());
    b.EndCapture();
    EXPECT_FALSE(formula.IsCapturing());

    // Binding again replaces the first source.
    c.GetInfo().SetMax(10);
    c.SetValue(4);
    formula.BindConstant("a", c);
    EXPECT_DOUBLE_EQ(formula.GetValue(), 4);
    // Replacing the source must also detach the old one, so a change of a no longer shows.
    a.SetValue(9);
    EXPECT_DOUBLE_EQ(formula.GetValue(), 4);

    // A capture begun for a source ends when the formula lets go of it.
    int ends = 0;
    struct SCount : Core::ICommand
    {
        int& n;
        explicit SCount(int& n) : n(n) {}
        void Execute() override { ++n; }
    } onEnd(ends);
    formula.GetCaptureEndEvent().AddListener(onEnd);
    c.BeginCapture();
    // c is still capturing here, so Disconnect itself has to end the formula's capture and
    // announce it once.
    formula.Disconnect();
    EXPECT_FALSE(formula.IsCapturing());
    EXPECT_EQ(ends, 1);
    // The end of a source already let go must not reach the formula, or its count would drop below
    // 0.
    c.EndCapture();
    EXPECT_EQ(formula.GetCaptureCount(), 0);
    // onEnd is destroyed before the formula, so it must be detached first.
    formula.GetCaptureEndEvent().RemoveListener(onEnd);
}

} // namespace
