/*
 * Checks which fields of a filter process context make IsEmptyContext report block data. A default
 * context must be empty and stay so when only the passed-on fields are set. Then a table sets one
 * block field at a time, each on a new context, and each alone must end the emptiness. The stubs
 * only supply non-null pointers for those fields.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/EmptyStreams.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"

using namespace Velmo;
using namespace Velmo::Audio::DSP;
using FilterTest::CFakeTransport;

namespace
{

class CNoVariations : public IConstFilterPropertiesVariations
{
public:
    const IConstFilterProperties* GetStartProperties() const override { return nullptr; }
    const IConstFilterProperties* GetEndProperties() const override { return nullptr; }
    const RampOrders& GetRamps(int) const override { return ramps; }

    // GetRamps returns a reference to this member, so it stays valid as long as the variations
    // object.
    struct CNoRamps : RampOrders
    {
        int GetCount() const override { return 0; }
        const Containers::IConstValueVector<double>* GetAt(int) const override { return nullptr; }
    } ramps;
};

// The contexts hold plain pointers into this, so it must outlive them.
struct BlockParts
{
    CEmptyStreams streams{2, 64};
    TDynamicCollection<Audio::MIDI::CMIDIEvent, Audio::MIDI::IConstMIDIEvent> events;
    Audio::MIDI::CBufferMIDITarget target{4};
    CNoVariations variations;
    CFakeTransport transport;
};

} // namespace

TEST(FilterProcessContext, EmptyOnlyWithoutBlockDataWhateverThePassedOnFields)
{
    BlockParts parts;
    CFilterProcessContext context;
    EXPECT_TRUE(IsEmptyContext(context));
    context.midiInputTarget = &parts.target;
    context.analysisRequested = 1;
    context.reservedByte = 0x5a;
    EXPECT_TRUE(IsEmptyContext(context));

    struct Case
    {
        const char* field;
        void (*set)(CFilterProcessContext&, BlockParts&);
    };
    // A samplesCount of 0 must count as block data too, so a zero-length block is not taken for an
    // empty context.
    const Case cases[] = {
        {"inputs", [](CFilterProcessContext& c, BlockParts& p) { c.inputs = &p.streams; }},
        {"outputs", [](CFilterProcessContext& c, BlockParts& p) { c.outputs = &p.streams; }},
        {"samplesCount", [](CFilterProcessContext& c, BlockParts&) { c.samplesCount = 0; }},
        {"variations", [](CFilterProcessContext& c, BlockParts& p) { c.variations = &p.variations; }},
        {"midiInput", [](CFilterProcessContext& c, BlockParts& p) { c.midiInput = &p.events; }},
        {"midiOutput", [](CFilterProcessContext& c, BlockParts& p) { c.midiOutput = &p.target; }},
        {"transport", [](CFilterProcessContext& c, BlockParts& p) { c.transport = &p.transport; }},
    };
    for (const Case& c : cases)
    {
        // A reused context would stay non-empty after the first case and hide a field that is
        // ignored.
        CFilterProcessContext block;
        c.set(block, parts);
        EXPECT_FALSE(IsEmptyContext(block)) << c.field;
    }
}
