// The skin language's directives, variables and templates, each from a small skin text.

#include <gtest/gtest.h>

#include "SkinParserTestSupport.h"

namespace
{

using Velmo::CoreUtilities::CMemMessageLog;
using Velmo::Tests::CTracingSkinParser;
using Velmo::Tests::LogText;

// One skin text and everything that reading it must produce. The three expectations are compared
// whole, so an extra element or message fails a case just as a missing one does.
struct SSkinCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    const char* skin;
    // Starts and ends in reading order, separated by spaces: name(attribute=value,...) for a start
    // and /name for an end. Attributes are listed by name, not in source order: x, y, z, u, l, d
    // in the Variables case come out as d, l, u, x, y, z. Character data leaves no entry, as the
    // text in PlainNesting shows.
    const char* trace;
    // Messages in the order they were logged, joined by " | ", with E: for an error and W: for a
    // warning. An empty text means that nothing may be logged.
    const char* log;
    // What ParseString returns. Warnings alone leave it true, as in TemplateUnload; the cases that
    // log an error expect false, even where reading went on to the end of the skin.
    bool result;
};

class SkinParserDirectives : public testing::TestWithParam<SSkinCase>
{
protected:
    // As a fixture member it is built before the test body and destroyed after it, so it outlives
    // the parser.
    Velmo::Tests::CTemporaryKnownFolders folders;
};

TEST_P(SkinParserDirectives, TraceLogAndResult)
{
    const SSkinCase& c = GetParam();
    // Declared before the parser, which is given its address, so that it is destroyed after it.
    CMemMessageLog log;
    CTracingSkinParser parser(&log);
    // The cases use made-up element names without handlers; reports about those would spoil the
    // expected logs.
    parser.reportUnhandledTags = false;
    // Has to come before parsing: both Root cases depend on this name.
    parser.SetRootElementName("skin");
    // Parsing fills the trace and the log, so it comes first. EXPECT lets a failing case show all
    // three differences at once.
    EXPECT_EQ(parser.ParseString(c.skin), c.result);
    EXPECT_EQ(parser.trace, c.trace);
    EXPECT_EQ(LogText(log), c.log);
}

// Some results worth knowing before changing a row. In Variables, $v$w$ gives 34, since the marker
// that closes v also opens w, and a use before the definition stays $v$. In DefineChain, A's own
// x=a wins over B's x, while y=b is inherited. Repeat counts are cut, not rounded: 2.7 runs twice
// and 1/3+1.5 once. The index list a;;b; has four entries, two of them empty. In
// LocalVariableScope, l ends with its parent p, but the overridden g keeps H afterwards. In
// RepeatNested, loops sharing the name index show the outer value: 0 0 1 1.
const SSkinCase skinCases[] = {
    {"PlainNesting", "<skin><a x='1'><b/>text</a><c/></skin>", "skin a(x=1) b /b /a c /c /skin", "", true},
    {"RootMustComeFirst", "<other><a/></other>", "a /a /other",
     "E:Invalid file: root element must be 'skin'", false},
    {"RootReservedInside", "<skin><skin><a/></skin></skin>", "skin a /a /skin /skin",
     "E:Invalid file: 'skin' is reserved for root element", false},
    // Variables: references, unknown names, lone and doubled markers, later definitions.
    {"Variables",
     "<skin><a early='$v$'/><VARIABLE id='v' value='3'/><VARIABLE id='w' value='4'/>"
     "<b x='$v$' y='$v$$w$' z='$v$w$' u='$nope$' l='$' d='$$'/></skin>",
     "skin a(early=$v$) /a b(d=$$,l=$,u=$nope$,x=3,y=34,z=34) /b /skin", "", true},
    {"VariableFormulas",
     "<skin><VARIABLE id='a' formula='2*3'/><VARIABLE id='b' formula='1/4'/><VARIABLE id='c' formula='1/3'/>"
     "<VARIABLE id='d' formula='2*('/><e v='$a$ $b$ $c$ $d$'/></skin>",
     "skin e(v=6 0.25 0.33333333333333331483 $d$) /e /skin", "E:d:'2*(' is an invalid formula.", false},
    // The same texts again (repeats, templates): the same values and the same errors each time.
    {"RepeatedFormulas",
     "<skin><REPEAT count='2'><LOCAL_VARIABLE id='l' formula='1/3'/><LOCAL_VARIABLE id='m' formula='2*('/>"
     "<r v='$l$ $m$'/></REPEAT><REPEAT count='1/3+1.5'><s/></REPEAT></skin>",
     "skin r(v=0.33333333333333331483 $m$) /r r(v=0.33333333333333331483 $m$) /r s /s /skin",
     "E:m:'2*(' is an invalid formula. | E:m:'2*(' is an invalid formula.", false},
    {"VariableIdAndOverride",
     "<skin><VARIABLE value='1'/><VARIABLE id='v' value='1'/><VARIABLE id='v' value='2'/>"
     "<VARIABLE id='v' value='3' override='1'/><e v='$v$'/></skin>",
     "skin e(v=3) /e /skin",
     "E:mandatory id for VARIABLE attribute empty or missing | W:v variable already in use. New definition will "
     "overwrite previous one.",
     false},
    {"LocalVariableScope",
     "<skin><VARIABLE id='g' value='G'/><p><LOCAL_VARIABLE id='l' value='L'/><LOCAL_VARIABLE id='g' value='H' "
     "override='true'/><q v='$l$$g$'/></p><r v='$l$$g$'/></skin>",
     "skin p q(v=LH) /q /p r(v=$l$H) /r /skin", "", true},
    {"SystemVariables", "<skin><e s='$_SYSTEM_TYPE_$' a='$_PROCESSOR_ARCHITECTURE_$' f='$_FILE_$'/></skin>",
     "skin e(a=x64,f=$_FILE_$,s=Windows) /e /skin", "", true},
    // DEFINE: defaults, own values, chains, refusals, UNDEFINE.
    {"DefineDefaults",
     "<skin><VARIABLE id='c' value='red'/><DEFINE><KNOB base_type='widget' color='$c$' size='5'/></DEFINE>"
     "<KNOB size='7'/></skin>",
     "skin widget(base_type=widget,color=red,size=7) /widget /skin", "", true},
    {"DefineChain",
     "<skin><DEFINE><B base_type='C' x='b' y='b'/><A base_type='B' x='a'/></DEFINE><A/></skin>",
     "skin C(base_type=B,x=a,y=b) /C /skin", "", true},
    {"DefineRefusals",
     "<skin><DEFINE><K base_type='w'/><K size='1'/><S base_type='S'/><E base_type=''/><VARIABLE base_type='w'/>"
     "</DEFINE><K/><S/><E/></skin>",
     "skin K /K S /S E /E /skin",
     "E:K: invalid definition, the mandatory 'base_type' attribute is not defined | W:K: this element has "
     "already been defined. The new definition overrides the previous one. | E:S: base_type cannot be the same "
     "as the defined element name. | E:VARIABLE: you cannot redefine reserved elements. Please choose another "
     "name for your definition",
     false},
    {"Undefine", "<skin><DEFINE><K base_type='w'/></DEFINE><K/><UNDEFINE><K/><Z/></UNDEFINE><K/></skin>",
     "skin w(base_type=w) /w K /K /skin", "", true},
    {"DefineCycleEnds", "<skin><DEFINE><A base_type='B'/><B base_type='A'/></DEFINE><A/><c/></skin>",
     "skin c /c /skin", "E:A: the definition leads back to itself through its base types", false},
    // TEMPLATE and its instances.
    {"TemplateInnerContent",
     "<skin><TEMPLATE id='T' p='def'><before v='$p$'/><wrap><TEMPLATE_INNER_CONTENT/></wrap><after/></TEMPLATE>"
     "<T><child/></T><T p='given'/></skin>",
     "skin before(v=def) /before wrap child /child /wrap after /after before(v=given) /before wrap /wrap after "
     "/after /skin",
     "", true},
    {"TemplateWithoutContentPoint", "<skin><TEMPLATE id='T'><t/></TEMPLATE><T><child/></T></skin>",
     "skin t /t child /child /skin", "", true},
    {"TemplateParametersThenVariables",
     "<skin><VARIABLE id='v' value='V'/><TEMPLATE id='T'><t a='$p$' b='$v$' c='$p$$v$' d='$q$'/></TEMPLATE>"
     "<T p='P'/></skin>",
     "skin t(a=P,b=V,c=PV,d=$q$) /t /skin", "", true},
    {"TemplateErrors",
     "<skin><TEMPLATE><lost/></TEMPLATE><TEMPLATE id='T'><one/><TEMPLATE_INNER_CONTENT/><TEMPLATE_INNER_CONTENT/>"
     "</TEMPLATE><TEMPLATE id='T'><two/></TEMPLATE><T/></skin>",
     "skin one /one TEMPLATE_INNER_CONTENT /TEMPLATE_INNER_CONTENT /skin",
     "E:id attribute missing in template definition. | W:TEMPLATE_INNER_CONTENT: cannot be used multiple times "
     "within a TEMPLATE | E:'T': template already defined.",
     false},
    {"NestedTemplateDefinedAtExpansion",
     "<skin><TEMPLATE id='O'><TEMPLATE id='I'><i><TEMPLATE_INNER_CONTENT/></i></TEMPLATE><o>"
     "<TEMPLATE_INNER_CONTENT/></o></TEMPLATE><O><I><x/></I></O></skin>",
     "skin o i x /x /i /o /skin", "", true},
    {"TemplateUnload",
     "<skin><TEMPLATE id='T'><t/><TEMPLATE_UNLOAD template_id='T'/></TEMPLATE><T/><TEMPLATE_UNLOAD "
     "template_id='T'/><T/></skin>",
     "skin t /t /TEMPLATE_UNLOAD /TEMPLATE_UNLOAD T /T /skin",
     "W:Line 1:'T: TEMPLATE_UNLOAD directive ignored. Cannot undefine a template from within itself.", true},
    // REPEAT.
    {"RepeatCountAndStart", "<skin><REPEAT count='3' start='5'><r i='$index$' s='$index_seq_number$'/></REPEAT></skin>",
     "skin r(i=5,s=0) /r r(i=6,s=1) /r r(i=7,s=2) /r /skin", "", true},
    {"RepeatIndexList",
     "<skin><REPEAT index_list='a;;b;' count='10' index_name='k'><r v='$k$' s='$k_seq_number$'/></REPEAT></skin>",
     "skin r(s=0,v=a) /r r(s=1,v=) /r r(s=2,v=b) /r r(s=3,v=) /r /skin",
     "W:REPEAT: index_list attribute overrides count attribute", true},
    {"RepeatCountFormulaAndEmpty",
     "<skin><REPEAT count='2.7'><r/></REPEAT><REPEAT count=''><n/></REPEAT><REPEAT><n/></REPEAT></skin>",
     "skin r /r r /r /skin", "", true},
    {"RepeatNested",
     "<skin><REPEAT count='2' index_name='i'><REPEAT count='2' index_name='j'><r v='$i$$j$'/></REPEAT></REPEAT>"
     "<REPEAT count='2'><REPEAT count='2'><s v='$index$'/></REPEAT></REPEAT></skin>",
     "skin r(v=00) /r r(v=01) /r r(v=10) /r r(v=11) /r s(v=0) /s s(v=0) /s s(v=1) /s s(v=1) /s /skin", "", true},
    {"RepeatLocalVariablePerIteration",
     "<skin><REPEAT count='2'><LOCAL_VARIABLE id='l' value='$index$'/><r v='$l$'/></REPEAT><e v='$l$'/></skin>",
     "skin r(v=0) /r r(v=1) /r e(v=$l$) /e /skin", "", true},
    {"RepeatCountRefused",
     "<skin><REPEAT count='-1'><r/></REPEAT><REPEAT count='65537'><r/></REPEAT><REPEAT count='x('><r/></REPEAT>"
     "</skin>",
     "skin /skin",
     "E:REPEAT: count -1 is outside 0..65536 | E:REPEAT: count 65537 is outside 0..65536 | E:Line 1:'x(' is an "
     "invalid formula.",
     false},
    {"DefineOfTemplate",
     "<skin><TEMPLATE id='T'><t v='$p$'/></TEMPLATE><DEFINE><D base_type='T' p='dp'/></DEFINE><D/></skin>",
     "skin t(v=dp) /t /skin", "", true},
    {"FatalXmlErrorStopsTheDocument", "<skin><a>\n<b></a></skin>", "skin a b",
     "E:Fatal error line 2: expected end of tag 'b' ()", false},
};

// Makes one test of each row, such as Skins/SkinParserDirectives.TraceLogAndResult/PlainNesting,
// so a new row needs no other change. ValuesIn copies the rows; their pointers lead to string
// literals and stay valid.
INSTANTIATE_TEST_SUITE_P(Skins, SkinParserDirectives, testing::ValuesIn(skinCases),
                         [](const testing::TestParamInfo<SSkinCase>& info) { return std::string(info.param.name); });

} // namespace
