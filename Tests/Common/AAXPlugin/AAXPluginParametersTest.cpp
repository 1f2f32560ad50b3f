// The parameters object in process on the product's definition: initialisation, custom data,
// state chunks (layout, round trip, hostile chunks) and the algorithm callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"
#include "Common/VelmoExt/AAXPlugin/AAXEffectDescription.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "HostFakes.h"
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"
#include "Support/AllocationCounter.h"
#include "Support/TemporaryHomeTest.h"

namespace
{
using namespace VelmoExt::AAXPlugin;

// Runs the parameters object against recording host fakes, from initialisation to processed audio.
// `Make` initialises an instance, which posts the address of its algorithm object into the
// controller's fields. The state tests play the host's part on chunks: ask for the size, let the
// instance fill a buffer, then compare it with or set it on an instance. The audio tests copy the
// controller's fields after initialisation, add buffers and hand the result to the algorithm
// callback as a context. As a controller has one set of fields, instances that process side by
// side need a controller each.
constexpr AAX_CTypeID Ornd = AAX_FourCC("ornd");

// Saves a chunk in the host's order: size first, then a buffer of that size with the chunk's id
// set, then the fill. The bytes start as 0x7f and not 0, so a terminator or name padding that
// `GetChunk` fails to write is seen by the layout test.
std::vector<char> ChunkBytes(AAX_IEffectParameters& parameters, AAX_CTypeID id)
{
    uint32_t size = 0;
    EXPECT_EQ(parameters.GetChunkSize(id, &size), AAX_SUCCESS);
    std::vector<char> bytes(size, '\x7f');
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    chunk->fChunkID = id;
    EXPECT_EQ(parameters.GetChunk(id, chunk), AAX_SUCCESS);
    return bytes;
}

// A view into the vector, not a copy: it holds only while the vector lives and is not resized.
const AAX_SPlugInChunk* AsChunk(const std::vector<char>& bytes)
{
    return reinterpret_cast<const AAX_SPlugInChunk*>(bytes.data());
}

class AAXPluginParametersTest : public Velmo::Tests::CTemporaryHomeTest
{
protected:
    // With a null `host` the fixture's controller is used. A second instance made on the same
    // controller posts into the same fields, so copy them first or pass another controller. The
    // result is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<CAAXPluginParameters> Make(AAXTests::CRecordingController* host = nullptr)
    {
        auto parameters = std::make_unique<CAAXPluginParameters>();
        EXPECT_EQ(parameters->Initialize(host ? host : &controller, nullptr, &automation), AAX_SUCCESS);
        return parameters;
    }
    // Sets a parameter as the host does after a user change.
    // The adapter of the level parameter (see LevelParameterId).
    static CAAXPluginParamAdapter* LevelAdapter(CAAXPluginParameters& parameters)
    {
        const char* id = AAXTests::LevelParameterId(parameters);
        for (int i = 0; i < parameters.GetInputAdapters().GetCount(); ++i)
            if (std::strcmp(parameters.GetInputAdapters().Adapter(i)->GetIdentifier(), id) == 0)
                return parameters.GetInputAdapters().Adapter(i);
        // Null when no input adapter carries the level parameter's identifier; output adapters are
        // not searched.
        return nullptr;
    }
    // Takes the value as display text and lets the parameter parse it, so a test can say "-12"
    // without knowing the range or taper. A failed ASSERT leaves only this helper: the test goes
    // on with the parameter unset.
    static void HostSet(AAX_IEffectParameters& parameters, const char* id, const char* text)
    {
        AAX_IParameter* parameter = parameters.FindParameter(id);
        ASSERT_NE(parameter, nullptr);
        double normalized = 0.0;
        ASSERT_TRUE(parameter->GetNormalizedValueFromString(text, &normalized));
        parameters.UpdateParameterNormalizedValue(id, normalized);
    }

    // The fakes belong to the fixture and so outlive the instances, which are locals of the test
    // bodies.
    AAXTests::CRecordingController controller;
    AAXTests::CRecordingAutomation automation;
};

TEST_F(AAXPluginParametersTest, InitialisationMakesTheParametersAndPostsTheAlgorithm)
{
    auto parameters = Make();
    const int n = parameters->GetInputAdapters().GetCount();
    // Input parameters come first and in the order of their adapters; the loop below relies on it
    // when it pairs parameter k with input adapter k.
    ASSERT_EQ(parameters->GetNumberOfParameters(), n + parameters->GetOutputAdapters().GetCount());
    ASSERT_GT(n, 1);
    EXPECT_STREQ(parameters->GetParameter(0)->Identifier(), "MasterBypassID");
    EXPECT_STRNE(parameters->GetParameter(1)->Identifier(), "MasterBypassID");
    ASSERT_NE(controller.fields[AAX_FieldAlgorithm], nullptr);
    CAAXPluginAlgo* posted = nullptr;
    // The field points at bytes that hold a pointer, so the algorithm object's address is read out
    // of them. The instance posts its own object and not a copy, which is how later parameter
    // changes reach the callback.
    std::memcpy(&posted, controller.fields[AAX_FieldAlgorithm], sizeof(posted));
    EXPECT_EQ(posted, &parameters->GetAlgo());
    // Defaults are the framework's values at initialisation.
    for (int k = 0; k < n; ++k)
    {
        auto* parameter = static_cast<CAAXPluginParameter*>(parameters->GetParameter(k));
        EXPECT_NEAR(parameter->GetNormalizedDefaultValue(),
                    parameter->GetTaperDelegate().RealToNormalized(parameters->GetInputAdapters().Adapter(k)->GetValue()),
                    1e-12);
    }
    EXPECT_EQ(controller.latency, -1); // the stand-in core reports no latency
}

TEST_F(AAXPluginParametersTest, CustomDataHandsOutTheEditorOnlyForItsOwnRequest)
{
    auto parameters = Make();
    // Neither 1 nor 99 is a valid answer, so a call that returned success without writing its
    // outputs would fail the checks.
    void* editor = reinterpret_cast<void*>(1);
    uint32_t size = 99;
    EXPECT_EQ(parameters->GetCustomData(AAX_FourCC("igui"), 8, &editor, &size), AAX_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_NE(editor, nullptr); // the product's skin GUI
    EXPECT_EQ(editor, static_cast<void*>(parameters->GetInternals().GetPluginGUI()));
    // The size must be that of a pointer, 8 bytes. Any other request is refused with an error and
    // a reported size of 0.
    EXPECT_EQ(parameters->GetCustomData(AAX_FourCC("igui"), 4, &editor, &size), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(size, 0u);
    // The editor host services of this platform, with the same size rule.
    const void* services = nullptr;
    EXPECT_EQ(parameters->GetCustomData(AAX_FourCC("vedh"), 8, static_cast<void*>(&services), &size), AAX_SUCCESS);
    EXPECT_EQ(size, 8u);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(static_cast<const VelmoExt::AAXPlugin::SEditorHostServices*>(services)->version, 4u);
    EXPECT_EQ(parameters->GetCustomData(AAX_FourCC("vedh"), 4, static_cast<void*>(&services), &size),
              AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(size, 0u);
    size = 5;
    // An unknown id is no error: the call succeeds and reports 0 bytes, so a caller has to look at
    // the size as well as the result.
    EXPECT_EQ(parameters->GetCustomData(AAX_FourCC("abcd"), 8, &editor, &size), AAX_SUCCESS);
    EXPECT_EQ(size, 0u);
}

// The names blocks: one unique line per core string, custom property and built-in effect, in
// the core's order; a short or null buffer gets the size and no bytes.
TEST_F(AAXPluginParametersTest, CustomDataNamesTheStringsCustomPropertiesAndBuiltInEffects)
{
    auto parameters = Make();
    auto* core = parameters->GetInternals().GetDSPCore();
    ASSERT_NE(core, nullptr);
    struct SCase
    {
        AAX_CTypeID type;
        int count;
        std::vector<std::string> some;
    };
    // "File #2" shows how names stay unique: a repeated string name gets a number. A built-in
    // effect's line is its name, a tab and its id.
    const SCase cases[] = {
        {StringNamesID, core->GetInputStringInfos().GetCount(), {"Nickname", "File", "File #2"}},
        {CustomPropertyNamesID, core->GetInputCustomPropertyInfos().GetCount(), {"IN1 Slot 1", "Params Map", "Self"}},
        {BuiltInPluginsID, int(ListBuiltInPlugins().size()), {"Chorus\t{CB42E04B-F771-4880-82AC-57A284CDB8D0}"}},
    };
    for (const SCase& c : cases)
    {
        uint32_t size = 0;
        // A null buffer of size 0 is the size query.
        ASSERT_EQ(parameters->GetCustomData(c.type, 0, nullptr, &size), AAX_SUCCESS);
        ASSERT_GT(size, 0u);
        // One byte longer than the block, so the '#' fill shows a write into a short buffer and
        // the last call has room to spare.
        std::string text(size + 1, '#');
        uint32_t written = 0;
        EXPECT_EQ(parameters->GetCustomData(c.type, size - 1, text.data(), &written), AAX_SUCCESS);
        // For a short buffer this is the size needed, not the number of bytes copied. A caller
        // must compare it with its own size before reading the text.
        EXPECT_EQ(written, size);
        EXPECT_EQ(text, std::string(size + 1, '#')); // too small: untouched
        ASSERT_EQ(parameters->GetCustomData(c.type, size + 1, text.data(), &written), AAX_SUCCESS);
        text.resize(written);
        // The split below needs this. Without a final newline `find` would return npos, npos + 1
        // wraps to 0, and the loop would start over without end.
        ASSERT_EQ(text.back(), '\n');
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            lines.push_back(text.substr(at, text.find('\n', at) - at));
        EXPECT_EQ(int(lines.size()), c.count);
        std::vector<std::string> names;
        // Only the part before the tab must be unique. A line without a tab is kept whole, since
        // `find` then returns npos.
        for (const std::string& line : lines)
            names.push_back(line.substr(0, line.find('\t')));
        // Sorting puts equal names side by side, where `adjacent_find` can see them.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name repeats";
        for (const std::string& line : c.some)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    uint32_t* none = nullptr;
    // The size pointer is required even for a plain size query.
    EXPECT_EQ(parameters->GetCustomData(StringNamesID, 0, nullptr, none), AAX_ERROR_NULL_OBJECT);
}

TEST_F(AAXPluginParametersTest, StateChunkFollowsItsLayout)
{
    auto parameters = Make();
    int32_t count = 0;
    parameters->GetNumberOfChunks(&count);
    // The base's controls chunk at index 0 and the plug-in's own state at index 1; index 2 is
    // already past the end.
    ASSERT_EQ(count, 2);
    AAX_CTypeID id = 0;
    EXPECT_EQ(parameters->GetChunkIDFromIndex(1, &id), AAX_SUCCESS);
    EXPECT_EQ(id, Ornd);
    EXPECT_EQ(parameters->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, AAX_CEffectParameters::ControlsChunkID);
    EXPECT_NE(parameters->GetChunkIDFromIndex(2, &id), AAX_SUCCESS);

    const std::vector<char> bytes = ChunkBytes(*parameters, Ornd);
    const AAX_SPlugInChunk* chunk = AsChunk(bytes);
    const size_t length = std::strlen(chunk->fData);
    ASSERT_GT(length, 0u);
    // 56 bytes before the text and 5 after it, the first of which is the terminator. A text of
    // 1000 characters makes a chunk of 1061 bytes with its NUL at byte 1056.
    EXPECT_EQ(chunk->fSize, int32_t(length + 61));
    EXPECT_EQ(bytes.size(), length + 61);
    EXPECT_EQ(bytes[56 + length], '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk->fName)), "Ostrand Audio Plugin State");
    // The name takes 26 of the 32 bytes. The rest must be written as 0, as the buffer came in
    // filled with 0x7f.
    for (size_t i = std::strlen("Ostrand Audio Plugin State"); i < 32; ++i)
        EXPECT_EQ(chunk->fName[i], 0);
    const std::string text(chunk->fData);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<Preset"), std::string::npos);

    // A copy without a size request carries no text the host was not told about.
    std::vector<char> small(61, '\x7f');
    auto* bare = reinterpret_cast<AAX_SPlugInChunk*>(small.data());
    EXPECT_EQ(parameters->GetChunk(Ornd, bare), AAX_SUCCESS);
    // 56 + 0 + 5: the size of a chunk with empty text, which is all this buffer can hold.
    EXPECT_EQ(bare->fSize, 61);
    EXPECT_EQ(bare->fData[0], '\0');
}

TEST_F(AAXPluginParametersTest, StateRoundTripsIntoAnotherInstance)
{
    auto source = Make();
    HostSet(*source, AAXTests::LevelParameterId(*source), "-12");
    const std::vector<char> saved = ChunkBytes(*source, Ornd);

    auto target = Make();
    // Starts as the opposite of the expected answer, so the comparison has to write its result.
    bool equal = true;
    EXPECT_EQ(target->CompareActiveChunk(AsChunk(saved), &equal), AAX_SUCCESS);
    EXPECT_FALSE(equal);
    EXPECT_EQ(target->SetChunk(Ornd, AsChunk(saved)), AAX_SUCCESS);
    ASSERT_NE(LevelAdapter(*target), nullptr);
    EXPECT_NEAR(LevelAdapter(*target)->GetValue(), -12.0, 1e-9);
    EXPECT_EQ(target->CompareActiveChunk(AsChunk(saved), &equal), AAX_SUCCESS);
    EXPECT_TRUE(equal);
    // The base's own chunk id in SetChunk is dropped.
    EXPECT_EQ(target->SetChunk(AAX_CEffectParameters::ControlsChunkID, AsChunk(saved)), AAX_SUCCESS);
}

// A host without a display saves and restores state: the editor's skin widget is never made.
TEST_F(AAXPluginParametersTest, StateWithoutAnEditorMakesNoSkinWidget)
{
    auto source = Make();
    const std::vector<char> saved = ChunkBytes(*source, Ornd);
    auto target = Make();
    EXPECT_EQ(target->SetChunk(Ornd, AsChunk(saved)), AAX_SUCCESS);
    for (CAAXPluginParameters* parameters : {source.get(), target.get()})
    {
        auto* gui = dynamic_cast<Velmo::Audio::Plugin::CAudioPluginSkinGUI*>(parameters->GetInternals().GetPluginGUI());
        ASSERT_NE(gui, nullptr);
        // The GUI object exists; only its widget must not have been made by saving, setting or
        // initialising.
        EXPECT_FALSE(gui->HasSkinWidget());
    }
}

TEST_F(AAXPluginParametersTest, HostileChunksLeaveTheInstanceUnchanged)
{
    auto parameters = Make();
    HostSet(*parameters, AAXTests::LevelParameterId(*parameters), "-6");
    const std::vector<char> before = ChunkBytes(*parameters, Ornd);
    const std::string text = AsChunk(before)->fData;

    // Keeps the claimed size apart from the real one: the buffer is always 56 + text + 5 zeroed
    // bytes, whatever `sizeField` says. No claim in the table exceeds its buffer, so a reader that
    // honours the field stays inside it.
    auto chunkWith = [](const std::string& data, int32_t sizeField) {
        std::vector<char> bytes(56 + data.size() + 5, 0);
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
        chunk->fChunkID = Ornd;
        chunk->fSize = sizeField;
        std::memcpy(chunk->fData, data.data(), data.size());
        return bytes;
    };
    std::string changed = text;
    // Four characters replace four, so the length stays the same. The change begins at the middle,
    // just where the size used for this chunk below cuts the text.
    changed.replace(changed.size() / 2, 4, "XXXX");
    std::vector<std::vector<char>> hostile = {
        chunkWith("<Preset/>", 60),                                       // no text by its size
        chunkWith("not xml at all", int32_t(56 + 14 + 5)),                 // unparsable
        chunkWith(changed, int32_t(56 + changed.size() / 2)),              // size cuts the text
        chunkWith("<Preset version=\"4\"", int32_t(56 + 19 + 5)),          // truncated element
        chunkWith(std::string(), int32_t(-5)),                             // negative size
    };
    for (size_t i = 0; i < hostile.size(); ++i)
    {
        // A refused chunk also returns success, so the result says nothing; the state itself is
        // compared with the chunk saved before the loop.
        EXPECT_EQ(parameters->SetChunk(Ornd, AsChunk(hostile[i])), AAX_SUCCESS) << i;
        bool equal = false;
        parameters->CompareActiveChunk(AsChunk(before), &equal);
        EXPECT_TRUE(equal) << i;
        EXPECT_NEAR(LevelAdapter(*parameters)->GetValue(), -6.0, 1e-9) << i;
    }
    // A compared chunk of size 60, or without its NUL at the end, is different.
    bool equal = true;
    parameters->CompareActiveChunk(AsChunk(hostile[0]), &equal);
    EXPECT_FALSE(equal);
    std::vector<char> noNul = before;
    // The chunk is 61 bytes longer than its text, so the fifth byte from the end is index 56 +
    // length, the terminator.
    noNul[noNul.size() - 5] = 'x';
    parameters->CompareActiveChunk(AsChunk(noNul), &equal);
    EXPECT_FALSE(equal);

    // A transport record shorter than its recording byte is ignored.
    const unsigned char shortRecord[4] = {1, 1, 1, 1};
    EXPECT_EQ(parameters->NotificationReceived(AAX_FourCC("AXts"), shortRecord, sizeof(shortRecord)), AAX_SUCCESS);
}

// One host call of `frames` samples: two main channels, a silent side-chain channel and
// room for the auxiliary outputs a component may declare after the main ones.
struct SHostBlock
{
    // Outputs start at 9 so that a sample left unwritten stands out from processed audio. The
    // pointer lists refer to this object's own buffers, and a copy would still point at the
    // original's. The six outputs after the main two share one spare buffer, so its content means
    // nothing.
    explicit SHostBlock(int frames, float value)
        : in(2, std::vector<float>(size_t(frames), value)), out(2, std::vector<float>(size_t(frames), 9.0f)),
          spare(2, std::vector<float>(size_t(frames), 0.0f))
    {
        inPointers = {in[0].data(), in[1].data(), spare[0].data()};
        outPointers = {out[0].data(), out[1].data(), spare[1].data(), spare[1].data(),
                       spare[1].data(), spare[1].data(), spare[1].data(), spare[1].data()};
        count = frames;
    }
    // Stores addresses of members, so the block must outlive the callback and stay where it is. It
    // sets only the audio fields; the algorithm pointer has to be in the array already, copied
    // from the controller.
    void Fill(void** fields)
    {
        fields[AAX_FieldAudioIn] = inPointers.data();
        fields[AAX_FieldAudioOut] = outPointers.data();
        fields[AAX_FieldBufferLength] = &count;
        fields[AAX_FieldSideChain] = &sideChain;
    }
    std::vector<std::vector<float>> in, out, spare;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    int32_t count;
    // An index into `inPointers`: the third entry, the silent spare channel.
    int32_t sideChain = 2;
};

TEST_F(AAXPluginParametersTest, CallbackProcessesKnownSignalsInOneContextArray)
{
    AAXTests::CRecordingController otherHost;
    auto first = Make();
    void* firstFields[AAX_FieldCount] = {};
    std::memcpy(firstFields, controller.fields, sizeof(firstFields));
    auto second = Make(&otherHost);
    void* secondFields[AAX_FieldCount] = {};
    std::memcpy(secondFields, otherHost.fields, sizeof(secondFields));
    // 10^(-6.0206 / 20) is 0.5, the factor the comparison below uses. Set after the fields were
    // copied, it still takes effect because they hold the algorithm's address.
    HostSet(*first, AAXTests::LevelParameterId(*first), "-6.0206");
    HostSet(*second, AAXTests::LevelParameterId(*second), "0");

    // Blocks longer than the prepared size are processed in slices.
    SHostBlock a(3000, 0.5f), b(3000, 0.5f);
    a.Fill(firstFields);
    b.Fill(secondFields);
    // A null entry between two contexts must be skipped without ending the range.
    void* contexts[] = {firstFields, nullptr, secondFields};
    for (int pass = 0; pass < 3; ++pass)
        AAXPluginAlgorithmCallback(contexts, contexts + 3);
    // Whatever the core does at unity, 6 dB less halves it, in every slice of the call.
    for (int c = 0; c < 2; ++c)
    {
        // Guards the comparison below: if both instances were silent, 0 would match half of 0.
        EXPECT_GT(std::fabs(b.out[size_t(c)][2999]), 0.05f);
        for (size_t at : {size_t(500), size_t(1500), size_t(2999)})
            EXPECT_NEAR(a.out[size_t(c)][at], 0.5f * b.out[size_t(c)][at], 2e-4f) << at;
    }
    // An empty range and a null array do nothing.
    AAXPluginAlgorithmCallback(contexts, contexts);
    AAXPluginAlgorithmCallback(nullptr, nullptr);
}

TEST_F(AAXPluginParametersTest, SilentInputGivesSilentOutput)
{
    auto parameters = Make();
    void* fields[AAX_FieldCount] = {};
    std::memcpy(fields, controller.fields, sizeof(fields));
    // Tiny but not zero. As the outputs start at 9, a callback that left them alone would fail
    // too.
    SHostBlock block(256, 9e-11f);
    block.Fill(fields);
    void* contexts[] = {fields};
    AAXPluginAlgorithmCallback(contexts, contexts + 1);
    for (int c = 0; c < 2; ++c)
        for (float sample : block.out[size_t(c)])
            ASSERT_LE(std::fabs(sample), 1e-9f);
}

#if VELMO_ALLOCATION_HOOK
// A host MIDI node with fixed storage: the input hands out a note per block, the output keeps
// what fits and counts the rest.
struct SFixedMIDINode : AAX_IMIDINode
{
    // Returns the same note at each call, from the node's own storage, so it adds no allocation to
    // the counted blocks. The stream points into this object, which must therefore stay in place
    // while in use.
    AAX_CMidiStream* GetNodeBuffer() override
    {
        stream.mBuffer = input;
        stream.mBufferSize = 1;
        return &stream;
    }
    AAX_Result PostMIDIPacket(const AAX_CMidiPacket* packet) override
    {
        // Past 256 packets only the count goes on, so `posted` can exceed the number stored and
        // the result is still success.
        if (posted < std::size(output))
            output[posted] = *packet;
        ++posted;
        return AAX_SUCCESS;
    }
    // A note-on for key 60 at velocity 100, three bytes long, at sample 3 of the block.
    AAX_CMidiPacket input[1] = {{3, 3, {0x90, 60, 100, 0}, false}};
    AAX_CMidiPacket output[256];
    size_t posted = 0;
    AAX_CMidiStream stream;
};

TEST_F(AAXPluginParametersTest, CallbackAllocatesNothingOnTheAudioThread)
{
    // Short blocks as a host at 64 samples runs them, with MIDI in and out and a parameter
    // change between two blocks; the first blocks may finish preparing.
    auto parameters = Make();
    void* fields[AAX_FieldCount] = {};
    std::memcpy(fields, controller.fields, sizeof(fields));
    SHostBlock block(64, 0.25f);
    block.Fill(fields);
    SFixedMIDINode midiIn, midiOut;
    // Cast to the interface before it becomes a `void*`, because the type is lost there and the
    // address must be that of the interface.
    fields[AAX_FieldMIDIIn] = static_cast<AAX_IMIDINode*>(&midiIn);
    fields[AAX_FieldMIDIOut] = static_cast<AAX_IMIDINode*>(&midiOut);
    void* contexts[] = {fields};
    for (int k = 0; k < 20; ++k)
        AAXPluginAlgorithmCallback(contexts, contexts + 1);
    int allocations = 0;
    for (int k = 0; k < 40; ++k)
    {
        // Runs before the counter exists, so what the host's side allocates for the change is not
        // counted. The change falls in the middle, leaving 20 counted blocks to take it up.
        if (k == 20)
            HostSet(*parameters, AAXTests::LevelParameterId(*parameters), "-3");
        // Starts each block with an empty output, so packets do not pile up towards the node's
        // limit.
        midiOut.posted = 0;
        // Made anew for each block and read straight after the callback, so only the callback's
        // allocations enter the sum. The check waits until after the loop.
        Velmo::Tests::CAllocationCounter counter;
        AAXPluginAlgorithmCallback(contexts, contexts + 1);
        allocations += counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}
#endif

} // namespace
