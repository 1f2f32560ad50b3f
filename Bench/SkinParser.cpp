// A generated skin of about 5,000 elements built with a definition, a template with inner
// content and nested repeats, read by the skin parser (directives, variables, template
// replays, handler dispatch), against the floor: a plain Xerces SAX pass, with an empty
// handler, over the same skin's fully expanded text.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "FloorRatio.h"
#include "Velmo/AppEngine/Parser/SkinParserToXmlString.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

using Velmo::AppEngine::CSkinParser;

namespace
{

// The six are a group, a knob, a slider and three buttons, so 833 strips give 4,998 elements.
constexpr int Strips = 833; // six elements each

std::string GeneratedSkin()
{
    // Each STRIP use replays the template with its own n. The content written inside the use
    // replaces TEMPLATE_INNER_CONTENT, so the three buttons come between the knob and the slider.
    std::string skin = "<skin><VARIABLE id='knob_size' value='40'/><VARIABLE id='base' formula='2*10'/>"
                       "<DEFINE><KNOB base_type='knob' size='$knob_size$' color='#ffcc00'/></DEFINE>"
                       "<TEMPLATE id='STRIP' n='0'><group id='strip$n$' x='$base$'>"
                       "<KNOB id='gain$n$' param_id='gain$n$' x='$n$'/><TEMPLATE_INNER_CONTENT/>"
                       "<slider id='fader$n$' param_id='fader$n$'/></group></TEMPLATE>";
    skin += "<REPEAT count='" + std::to_string(Strips) + "'><STRIP n='$index$'>"
            "<REPEAT count='3' index_name='k'><button id='b$index$_$k$' text='Button $k$' action_id='act$k$'/>"
            "</REPEAT></STRIP></REPEAT></skin>";
    return skin;
}

// Adds nothing to the inherited callbacks, so the floor measures the XML scan and the bare
// callback calls.
class CEmptyHandler : public xercesc::DefaultHandler
{
};

// Stands in for widget creation with the least work a handler can do. The count grows with every
// parse and is never reset.
struct SWidgets
{
    long count = 0;
    bool Start(const Velmo::Containers::IConstNamedAttributes&)
    {
        ++count;
        return true;
    }
};

void BM_SkinParserAgainstPlainSax(benchmark::State& state)
{
    const std::string skin = GeneratedSkin();
    Velmo::CoreUtilities::CMemMessageLog log;

    // The fully expanded text, from the expanded-XML writer.
    Velmo::AppEngine::CSkinParserToXmlString writer(&log);
    writer.reportUnhandledTags = false;
    if (!writer.ParseString(skin.c_str()))
    {
        state.SkipWithError("the generated skin does not parse");
        return;
    }
    // Made once, before any timing, so the floor never pays for the expansion. Both sides thus
    // describe the same elements, one in compact and one in expanded form.
    const std::string expanded = writer.GetOutput();

    CSkinParser parser(&log);
    parser.reportUnhandledTags = false;
    parser.SetRootElementName("skin");
    SWidgets widgets;
    for (const char* tag : {"group", "knob", "slider", "button"})
        parser.RegisterStartElementHandler(tag, &widgets, &SWidgets::Start);

    // An untimed parse that fills the count. The counter must be read right after it, since the
    // timed parses go on adding to the same widgets object.
    parser.ParseString(skin.c_str());
    state.counters["elements"] = double(widgets.count);

    // One reader serves every floor call, as one parser serves every subject call, so neither
    // side's timing includes construction.
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    CEmptyHandler empty;
    reader->setContentHandler(&empty);
    reader->setErrorHandler(&empty);

    auto floor = [&] {
        // The last argument, false, leaves the buffer owned by expanded. The source only points
        // into that string, which must stay alive and unchanged during the parse.
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(expanded.data()), expanded.size(),
                                                "", false);
        reader->parse(source);
    };
    auto subject = [&] { benchmark::DoNotOptimize(parser.ParseString(skin.c_str())); };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 3);
}
BENCHMARK(BM_SkinParserAgainstPlainSax)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);

} // namespace
