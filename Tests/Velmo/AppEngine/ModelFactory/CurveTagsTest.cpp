// The multi links, CURVE and SURFACE, the over-time recorders, FORMULA_CURVE and
// FORMULA_SURFACE, built from model texts.

#include <gtest/gtest.h>

#include <string>

#include "ModelFromText.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace CurveTagsTestLocal
{

namespace
{

using namespace Velmo;
namespace Ids = DataModel::InterfaceIds;

// Adds lookups for curves and surfaces through their read-only interfaces, which plain and formula
// curves both have. They give null for a missing id or another type. Writing a curve takes a Find
// with the CaptureCurve interface instead.
struct SCurveModel : Tests::SModelFromText
{
    using SModelFromText::SModelFromText;
    DataModel::IConstCaptureCurve* Curve(const char* id)
    {
        return Find<DataModel::IConstCaptureCurve>(id, Ids::ConstCaptureCurve);
    }
    DataModel::IConstCaptureSurface* Surface(const char* id)
    {
        return Find<DataModel::IConstCaptureSurface>(id, Ids::ConstCaptureSurface);
    }
};

// Three source values and the result expected in both targets. A null mux leaves the attribute
// out, which is not the same as giving an unknown name.
struct SMuxCase
{
    const char* mux;
    double a, b, c;
    double expected;
};

class ParamMultiLinkMux : public ::testing::TestWithParam<SMuxCase>
{
};

// Each write of a source folds the three again, so the results are read only after the last write.
TEST_P(ParamMultiLinkMux, FoldsTheSourcesIntoEveryTarget)
{
    const SMuxCase& c = GetParam();
    std::string mux = c.mux != nullptr ? std::string(" mux_function='") + c.mux + "'" : "";
    // The ranges reach below zero so that a negative result, such as the -3 of "-mean", is not cut
    // off by a target's minimum.
    SCurveModel m("<PARAM id='a' min='-10' max='10'/><PARAM id='b' min='-10' max='10'/><PARAM id='c' min='-10' max='10'/>"
             "<PARAM id='t' min='-10' max='10'/><PARAM id='u' min='-10' max='10'/>"
             "<PARAM_MULTI_LINK from='a;b;c' to='t;u'" + mux + "/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    m.Param("a")->SetValue(c.a);
    m.Param("b")->SetValue(c.b);
    m.Param("c")->SetValue(c.c);
    EXPECT_DOUBLE_EQ(m.Param("t")->GetValue(), c.expected);
    EXPECT_DOUBLE_EQ(m.Param("u")->GetValue(), c.expected);
}

// No function and an unknown one both give the mean, (1 + 2 + 6) / 3 = 3. The comparisons hold
// between neighbours and give 1 only if each pair passes: 1 < 2 < 6 gives 1, but 1, 3, 2 gives 0
// because 3 < 2 fails. The less-than sign is escaped because the value goes into an XML attribute.
INSTANTIATE_TEST_SUITE_P(
    MultiLinkTags, ParamMultiLinkMux,
    ::testing::Values(SMuxCase{nullptr, 1, 2, 6, 3}, SMuxCase{"unknown", 1, 2, 6, 3}, SMuxCase{"max", 1, 7, 6, 7},
                      SMuxCase{"min", 4, 2, 6, 2}, SMuxCase{"-mean", 1, 2, 6, -3}, SMuxCase{"&lt;", 1, 2, 6, 1},
                      SMuxCase{"&lt;", 1, 3, 2, 0}, SMuxCase{">=", 3, 3, 2, 1}, SMuxCase{"=", 2, 2, 2, 1},
                      SMuxCase{"=", 2, 2, 3, 0}));

// Three links from one source differ only in their attributes, so each target shows the effect of
// its own link.
TEST(MultiLinkTags, TriggerMinFormulaAndReverse)
{
    SCurveModel m("<PARAM id='a' max='1'/><PARAM id='t' max='10'/><PARAM id='r' max='1'/><PARAM id='s' max='1'/>"
             "<PARAM_MULTI_LINK from='a' to='t' trigger_min='0.5' formula='x*10'/>"
             "<PARAM_MULTI_LINK from='a' to='r' reverse='1' normalized='1'/>"
             "<PARAM_MULTI_LINK from='a' to='s' enabled='0'/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    m.Param("a")->SetValue(0.3);
    // 0.3 lies below trigger_min, so nothing is passed on and t keeps its 0. At 0.6 the link lets
    // the value through and the formula makes it 0.6 * 10 = 6.
    EXPECT_DOUBLE_EQ(m.Param("t")->GetValue(), 0);
    // Reversing a normalized value gives 1 - 0.3 = 0.7.
    EXPECT_DOUBLE_EQ(m.Param("r")->GetValue(), 0.7);
    m.Param("a")->SetValue(0.6);
    EXPECT_DOUBLE_EQ(m.Param("t")->GetValue(), 6);
    EXPECT_DOUBLE_EQ(m.Param("s")->GetValue(), 0);
}

// The two source curves are constant, 2 and 3, so the results are the same at whatever x they are
// read: 2 + 3 = 5 and 2 * 3 = 6.
TEST(MultiLinkTags, CurveOperationsAndStringSeparators)
{
    SCurveModel m("<CURVE id='c1' y_max='10' y_default='2'/><CURVE id='c2' y_max='10' y_default='3'/>"
             "<CURVE id='sum' y_max='100'/><CURVE id='product' y_max='100'/><CURVE id='own' y_max='100'/>"
             "<CURVE_MULTI_LINK from='c1;c2' to='sum' mux_function='+'/>"
             "<CURVE_MULTI_LINK from='c1;c2' to='product' mux_function='*'/>"
             "<CURVE_MULTI_LINK from='c1;c2' to='own' mux_function='max'/>"
             "<STRING id='s1' default='left'/><STRING id='s2' default='right'/><STRING id='joined'/>"
             "<STRING_MULTI_LINK from='s1;s2' to='joined' separator=', '/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    EXPECT_DOUBLE_EQ(m.Curve("sum")->GetValue().Evaluate(0.5), 5);
    EXPECT_DOUBLE_EQ(m.Curve("product")->GetValue().Evaluate(0.5), 6);
    EXPECT_DOUBLE_EQ(m.Curve("own")->GetValue().Evaluate(0.5), 5); // the link's own sum
    EXPECT_STREQ(m.String("joined")->GetValue(), "left, right");
    // A change in one source joins the whole list again, with the separator only between the
    // parts.
    m.String("s2")->SetValue("there");
    EXPECT_STREQ(m.String("joined")->GetValue(), "left, there");
}

// The errors leave out the closing line that a failed parse adds. They are empty for an element
// that fails without a message of its own.
struct SErrorCase
{
    const char* body;
    const char* errors;
};

class CurveTagErrors : public ::testing::TestWithParam<SErrorCase>
{
};

TEST_P(CurveTagErrors, FailWithTheirMessage)
{
    // The param p and the curve c come first, so that a row can name an object that exists but has
    // the wrong type.
    SCurveModel m(std::string("<PARAM id='p'/><CURVE id='c'/>") + GetParam().body);
    EXPECT_FALSE(m.ok);
    const std::string errors = GetParam().errors;
    // The separator is added only if there are messages before the closing line, to match how the
    // log is joined.
    EXPECT_EQ(m.Messages(0), errors + (errors.empty() ? "" : " | ") + "Fatal error: model parsing failed");
}

// In the row with 'p;;nothing' the list is looked up to its end: the empty entry between the
// semicolons and "nothing" each leave a message, so one bad id does not hide the next. Formulas
// fail in two ways, with a message about the formula if it can't be parsed and with the lookup's
// message if it names an unknown object.
INSTANTIATE_TEST_SUITE_P(
    CurveTags, CurveTagErrors,
    ::testing::Values(
        SErrorCase{"<PARAM_MULTI_LINK from='p'/>", "PARAM_MULTI_LINK: invalid link, missing to attribute."},
        SErrorCase{"<STRING_MULTI_LINK to='p'/>", "STRING_MULTI_LINK: invalid link, missing from attribute."},
        SErrorCase{"<PARAM_MULTI_LINK from='p' to='p' formula='x+'/>", "Cannot create curve for link, invalid formula."},
        SErrorCase{"<PARAM_MULTI_LINK from='p;;nothing' to='p'/>",
                   ": Unknown identifier (object does not exist). | nothing: Unknown identifier (object does not exist)."},
        SErrorCase{"<CURVE_MULTI_LINK from='p' to='c'/>",
                   "p: Unknown read only curve identifier (wrong object type)."},
        SErrorCase{"<CURVE/>", "Cannot create curve, id field is empty."},
        SErrorCase{"<SURFACE id=''/>", "Cannot create surface, id field is empty."},
        SErrorCase{"<FORMULA_CURVE formula='x'/>", "Cannot create curve, id field is empty."},
        SErrorCase{"<FORMULA_CURVE id='f' formula='x*'/>", "Cannot create curve, invalid formula."},
        SErrorCase{"<FORMULA_SURFACE id='f' formula='(x'/>", "Cannot create surface, invalid formula."},
        SErrorCase{"<FORMULA_CURVE id='f' formula='x*missing'/>",
                   "missing: Unknown identifier (object does not exist)."},
        SErrorCase{"<CURVE_FROM_PARAM_OVER_TIME/>", "Cannot create curve, id field is empty."},
        SErrorCase{"<SURFACE_FROM_CURVE_OVER_TIME/>", ""},
        SErrorCase{"<CURVE_FROM_PARAM_OVER_TIME id='h' param_id='c'/>",
                   "c: Unknown read only parameter identifier (wrong object type)."}));

// A new curve or surface is constant at the default of its value axis, y for a curve and z for a
// surface, whatever the point it is read at.
TEST(CurveTags, CurvesAndSurfacesStartAsTheirAxisDefault)
{
    SCurveModel m("<CURVE id='c' name='Shape' x_max='10' y_min='-1' y_max='1' y_default='0.5' persistent='1'/>"
             "<SURFACE id='s' z_max='4' z_default='3' x_unit='Hz'/>");
    ASSERT_TRUE(m.ok) << m.Messages(0);
    ASSERT_TRUE(m.Curve("c") && m.Surface("s"));
    EXPECT_DOUBLE_EQ(m.Curve("c")->GetValue().Evaluate(7), 0.5);
    EXPECT_STREQ(m.Curve("c")->GetInfo().GetName(), "Shape");
    EXPECT_DOUBLE_EQ(m.Curve("c")->GetInfo().GetXInfo().GetMax(), 10);
    EXPECT_DOUBLE_EQ(m.Curve("c")->GetInfo().GetYInfo().GetMin(), -1);
    EXPECT_DOUBLE_EQ(m.Surface("s")->GetValue().Evaluate(1, 2), 3);
    EXPECT_STREQ(m.Surface("s")->GetInfo().GetXInfo().GetUnit(), "Hz");
    EXPECT_NE(m.model.GetPersistentObjects().Find("c"), nullptr);
    // A plain CURVE can also be written, so it offers this interface besides the read-only one.
    EXPECT_NE(m.Find<DataModel::ICaptureCurve>("c", Ids::CaptureCurve), nullptr);
}

// The names in a formula are bound to params and curves of the model, and a change in one of them
// gives the formula object a new value and an event.
TEST(CurveTags, FormulaCurvesAndSurfacesFollowTheirObjects)
{
    SCurveModel m("<PARAM id='gain' max='10' default='2'/><PARAM id='offset' max='10' default='1'/>"
             "<CURVE id='shape' y_max='10' y_default='4'/>"
             "<FORMULA_CURVE id='line' formula='gain*t+offset' variable='t' y_max='100'/>"
             "<FORMULA_CURVE id='scaled' formula='shape(x)*gain'/>"
             "<FORMULA_SURFACE id='plane' formula='a*b+gain' x_variable='a' y_variable='b' z_max='50'/>",
             true);
    // Exposed formulas are made, and the objects they name: the pre-parse (which knows only
    // "x") takes "t" for an identifier, the main pass for the variable.
    SCurveModel all("<PARAM id='gain' max='10' default='2'/><PARAM id='offset' max='10' default='1'/>"
               "<CURVE id='shape' y_max='10' y_default='4'/>"
               "<FORMULA_CURVE id='line' formula='gain*t+offset' variable='t' exposed='1'/>"
               "<FORMULA_CURVE id='scaled' formula='shape(x)*gain' exposed='1'/>"
               "<FORMULA_SURFACE id='plane' formula='a*b+gain' x_variable='a' y_variable='b' exposed='1'/>",
               true);
    ASSERT_TRUE(all.ok) << all.Messages(0);
    EXPECT_TRUE(all.model.GetRequiredNames().IsExposed("t"));
    ASSERT_TRUE(all.Curve("line") && all.Curve("scaled") && all.Surface("plane"));
    // gain * t + offset = 2 * 3 + 1 = 7. The next two are 4 * 2 = 8, with shape constant at 4, and
    // 2 * 5 + 2 = 12.
    EXPECT_DOUBLE_EQ(all.Curve("line")->GetValue().Evaluate(3), 7);
    EXPECT_DOUBLE_EQ(all.Curve("scaled")->GetValue().Evaluate(0.2), 8);
    EXPECT_DOUBLE_EQ(all.Surface("plane")->GetValue().Evaluate(2, 5), 12);

    int changes = 0;
    struct SCount : Core::ICommand
    {
        int& count;
        explicit SCount(int& count) : count(count) {}
        void Execute() override { ++count; }
    } counter(changes);
    all.Curve("line")->GetValueChangedEvent().AddListener(counter);
    all.Param("gain")->SetValue(5);
    // One write of gain gives exactly one event. The new value is 5 * 3 + 1 = 16, and the surface,
    // which also uses gain, becomes 2 * 5 + 5 = 15.
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(all.Curve("line")->GetValue().Evaluate(3), 16);
    EXPECT_DOUBLE_EQ(all.Surface("plane")->GetValue().Evaluate(2, 5), 15);
    // shape now holds 5x + 1, the present value of line. The formula that calls shape must pick
    // this up: at 1 it gives 6 * 5 = 30.
    all.Find<DataModel::ICaptureCurve>("shape", Ids::CaptureCurve)->SetValue(all.Curve("line")->GetValue());
    EXPECT_DOUBLE_EQ(all.Curve("scaled")->GetValue().Evaluate(1), (5 * 1 + 1) * 5);

    // Captures of the bound objects are the formula's: it ends when the last one ends.
    all.Param("gain")->BeginCapture();
    all.Param("offset")->BeginCapture();
    EXPECT_TRUE(all.Curve("line")->IsCapturing());
    all.Param("gain")->EndCapture();
    EXPECT_TRUE(all.Curve("line")->IsCapturing());
    all.Param("offset")->EndCapture();
    EXPECT_FALSE(all.Curve("line")->IsCapturing());
    // The counter is declared after the model and is destroyed before it, so it has to be taken
    // off the event while both still exist.
    all.Curve("line")->GetValueChangedEvent().RemoveListener(counter);
    // Without a reference the first model's formula objects are not built at all.
    EXPECT_TRUE(m.ok) << m.Messages(0);
    // The pre-parse found neither a reference to "line" nor an exposed attribute on it. The model
    // is valid without it, so the parse still succeeds.
    EXPECT_EQ(m.Curve("line"), nullptr);
}

// Bound curves are copied into a formula: formulas naming each other, or themselves, would
// nest their copies deeper on every change. Such bindings are refused with a diagnostic.
TEST(CurveTags, FormulasNamingThemselvesAreNotBound)
{
    // A log separate from the model's, since a refused binding is a diagnostic and not a parse
    // error: m.ok stays true.
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    SCurveModel m("<PARAM id='k' max='10' default='1'/>"
                  "<FORMULA_CURVE id='f1' formula='f2(x)+k'/><FORMULA_CURVE id='f2' formula='f1(x)*2'/>"
                  "<FORMULA_SURFACE id='self' formula='self(x,y)+k'/>");
    // Cleared before the first assertion that could leave the test, as the log is a local
    // variable.
    CoreUtilities::SetDiagnosticLog(nullptr);
    EXPECT_TRUE(m.ok) << m.Messages(0);
    // One line for each loop, not for each formula in it. f1 keeps its binding to f2, and only the
    // way back from f2 to f1 is refused.
    ASSERT_EQ(diagnostics.GetEntries().size(), 2u);
    EXPECT_STREQ(diagnostics.GetEntries()[0].text.GetCString(), "a formula names 'f1', which refers back to it: not bound");
    EXPECT_STREQ(diagnostics.GetEntries()[1].text.GetCString(),
                 "a formula names 'self', which refers back to it: not bound");
    // Fifty changes would show copies growing inside each other. The last write is 49 % 10 = 9,
    // the value of k in the results below: f1(1) = f2(1) + 9 = 11.
    for (int i = 0; i < 50; ++i)
        m.Param("k")->SetValue(i % 10);
    // f2 keeps f1's unbound parameter (the identity): f2 = f1(x) * 2 = x * 2.
    EXPECT_DOUBLE_EQ(m.Curve("f1")->GetValue().Evaluate(1), 2 * 1 + 9);
    EXPECT_DOUBLE_EQ(m.Curve("f2")->GetValue().Evaluate(1), 2);
    // The unbound surface gives 3 at (2, 4), and k adds 9.
    EXPECT_DOUBLE_EQ(m.Surface("self")->GetValue().Evaluate(2, 4), 3 + 9);
}

// The first model is built after a pre-parse and holds only what is named; the second is built
// without one and holds both recorders with their pause params.
TEST(CurveTags, RecordersAndTheirPauseParam)
{
    const std::string body = "<PARAM id='level'/><CURVE id='shape'/>"
                             "<CURVE_FROM_PARAM_OVER_TIME id='history' param_id='level' duration_ms='2000'"
                             " paused='true' name='History' paused.name='Hold'/>"
                             "<SURFACE_FROM_CURVE_OVER_TIME id='waterfall' curve_id='shape' duration_ms='abc'/>";
    // After a pre-parse only what something names is made.
    SCurveModel named(body + "<REQUIRED_OBJECTS object_ids='history;history.paused'/>", true);
    ASSERT_TRUE(named.ok) << named.Messages(0);
    ASSERT_NE(named.Curve("history"), nullptr);
    EXPECT_EQ(named.Surface("waterfall"), nullptr);
    EXPECT_STREQ(named.Curve("history")->GetInfo().GetName(), "History");
    // The x axis is in seconds and ends at the present, so 2000 ms of history start at -2.
    EXPECT_DOUBLE_EQ(named.Curve("history")->GetInfo().GetXInfo().GetMin(), -2);
    DataModel::ICaptureParam* paused = named.Param("history.paused");
    ASSERT_NE(paused, nullptr);
    // The pause param starts from the attribute paused='true', while paused.name only gives it its
    // label.
    EXPECT_EQ(paused->GetValue(), 1);
    EXPECT_STREQ(paused->GetInfo().GetName(), "Hold");
    // The caller owns the returned array and frees it with delete[].
    char* text = paused->GetValueAsText();
    EXPECT_STREQ(text, "paused");
    delete[] text;
    paused->SetValue(0);
    EXPECT_EQ(paused->GetValue(), 0);

    SCurveModel all(body);
    ASSERT_TRUE(all.ok) << all.Messages(0);
    ASSERT_NE(all.Surface("waterfall"), nullptr);
    // A duration that is not a number does not fail the parse. The recorder falls back to 5
    // seconds, so its axis starts at -5.
    EXPECT_DOUBLE_EQ(all.Surface("waterfall")->GetInfo().GetXInfo().GetMin(), -5);
    // The pause param is made even though the element has no paused attribute, and it then starts
    // at 0, running.
    ASSERT_NE(all.Param("waterfall.paused"), nullptr);
    EXPECT_EQ(all.Param("waterfall.paused")->GetValue(), 0);
}

} // namespace

} // namespace CurveTagsTestLocal
