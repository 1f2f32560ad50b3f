/*
 * Keeps one constant table of effects, each row holding a folder name, a class id and a function
 * that builds its plug-in factory, and beside it an array of row states with the same indexes.
 * Registration walks the table forwards, has each new row build its factory, offers that to the
 * object registry and keeps the pointer only if the registry took it. Unregistering walks
 * backwards, takes out and deletes what was kept, and resets the states so that registration can
 * start over. One mutex guards the states; the table never changes, so its row views take no lock.
 */
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"

#include <mutex>

#include "PluginsFilters/NetMixer/CompressorWithMakeUp.h"
#include "PluginsFilters/NetMixer/MicroEQ.h"
#include "PluginsFilters/NetMixer/PhaseShifter.h"
#include "PluginsFilters/NetMixer/WaveShaperWithFilter.h"
#include "Velmo/Audio/DSP/Filters/AudioPlayer.h"
#include "Velmo/Audio/DSP/Filters/BandFilter.h"
#include "Velmo/Audio/DSP/Filters/CombFilter.h"
#include "Velmo/Audio/DSP/Filters/CombFilterIIR.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Audio/DSP/Filters/Echo.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/MIDIThruFilter.h"
#include "Velmo/Audio/DSP/Filters/MSDecoder.h"
#include "Velmo/Audio/DSP/Filters/MSEncoder.h"
#include "Velmo/Audio/DSP/Filters/MultiTapDelay.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/DSP/Filters/PitchBender.h"
#include "Velmo/Audio/DSP/Filters/Rotator.h"
#include "Velmo/Audio/DSP/Filters/ResonantHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleAutoFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleBitCrusher.h"
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"
#include "Velmo/Audio/DSP/Filters/SimpleDucker.h"
#include "Velmo/Audio/DSP/Filters/SimpleEQ.h"
#include "Velmo/Audio/DSP/Filters/SimpleFlanger.h"
#include "Velmo/Audio/DSP/Filters/SimpleFDNReverb.h"
#include "Velmo/Audio/DSP/Filters/SimpleFrequencyShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleGate.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizer.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizerMultiMono.h"
#include "Velmo/Audio/DSP/Filters/SimpleMultiModeFilter.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/SimplePhaser.h"
#include "Velmo/Audio/DSP/Filters/SimplePitchShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleStereoStrip.h"
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"

using namespace Velmo::Audio::DSP::Filters;
using Velmo::Audio::Plugin::CPackageInfo;
using Velmo::Audio::Plugin::IAudioPlugin;
using Velmo::Audio::Plugin::SharedAudioPluginFactory;
using Velmo::Runtime::IObjectFactory;

namespace
{
using MakeFactory = IObjectFactory* (*)(const char* classId, const CPackageInfo& package, int channels);

// Filters built from the channel count, as an int or as their own argument record.
template <class Filter, class Arg>
IObjectFactory* WithChannels(const char* classId, const CPackageInfo& package, int channels)
{
    // The choice is made at compile time: an int filter gets the count itself, and the other
    // branch, which needs a record with a count field, is never instantiated for int.
    if constexpr (std::is_same_v<Arg, int>)
        return new SharedAudioPluginFactory<Filter, int>(classId, &package, &channels, 0);
    else
    {
        // Only the channel count is set below; the other settings stay as the record's own
        // construction leaves them.
        Arg argument;
        // The records name their count either channelsCount or channels; the requires test finds
        // which, and a record with neither fails to compile.
        if constexpr (requires { argument.channelsCount; })
            argument.channelsCount = channels;
        else
            argument.channels = channels;
        return new SharedAudioPluginFactory<Filter, Arg>(classId, &package, &argument, 0);
    }
}

// For filters that take no construction argument. The unnamed channel count is ignored, but it
// must stay in the signature for the function to fit MakeFactory and the table.
template <class Filter>
IObjectFactory* WithoutArgument(const char* classId, const CPackageInfo& package, int)
{
    return new SharedAudioPluginFactory<Filter, void>(classId, &package, 0);
}

// Gain has its own maker because it fixes a range and a text format besides the channel count.
IObjectFactory* MakeGain(const char* classId, const CPackageInfo& package, int channels)
{
    CGain::Create create;
    create.channelsCount = channels;
    create.minGain = -40.0;
    create.maxGain = 40.0;
    // In printf terms the plus flag keeps the sign on positive values: 6 prints as "+6.0" and -40
    // as "-40.0".
    create.valueFormat = "%+.1f";
    return new SharedAudioPluginFactory<CGain, CGain::Create>(classId, &package, &create, 0);
}

IObjectFactory* MakeEQ(const char* classId, const CPackageInfo& package, int channels)
{
    CSimpleEQ::Create create;
    create.channelsCount = channels;
    create.peakBandsCount = 3;
    return new SharedAudioPluginFactory<CSimpleEQ, CSimpleEQ::Create>(classId, &package, &create, 0);
}

IObjectFactory* MakeEcho(const char* classId, const CPackageInfo& package, int channels)
{
    const CEcho::Create create(channels, 8000.0);
    return new SharedAudioPluginFactory<CEcho, CEcho::Create>(classId, &package, &create, 0);
}

IObjectFactory* MakeMultiTapDelay(const char* classId, const CPackageInfo& package, int channels)
{
    const CMultiTapDelay::Create create(channels, 8, 5000.0);
    return new SharedAudioPluginFactory<CMultiTapDelay, CMultiTapDelay::Create>(classId, &package, &create, 0);
}

struct SRow
{
    // Not a key: "Harmonizer" and "Audio Player" each stand in two rows, told apart by their class
    // ids.
    const char* folder;
    // Must be unique in the table. A second row with the same id would find the registry entry
    // taken, and its factory would be deleted again.
    const char* classId;
    // Returns a factory made with new, which the caller must either hand to the registry and
    // remember, or delete.
    MakeFactory make;
};

// In registration order.
const SRow Rows[] = {
    {"Chorus", "{CB42E04B-F771-4880-82AC-57A284CDB8D0}", WithChannels<CSimpleChorus, CSimpleChorus::Config>},
    {"Flanger", "{5ADB5561-B9AA-473B-BA5B-4D300F352D35}", WithChannels<CSimpleFlanger, CSimpleFlanger::Config>},
    {"Tremolo", "{0B946F98-05E6-4973-A308-4A55BD64BEAB}", WithChannels<CSimpleTremolo, CSimpleTremolo::Config>},
    {"Sweep Filter", "{F2B5C669-0630-438B-A6EF-2CB3BDE255C7}", WithChannels<CSimpleAutoFilter, CSimpleAutoFilter::Config>},
    {"Phaser", "{1E26DE21-7494-4F09-A628-201B44DA3FBA}", WithChannels<CSimplePhaser, CSimplePhaser::Config>},
    {"Rotator", "{2ADC821C-AC0E-4534-946D-05A87B6AAAF6}", WithChannels<CRotator, CRotator::Config>},
    {"LP Filter", "{EB4EC801-CB38-42DA-A28C-C38656960246}", WithChannels<CResonantLowPassFilter, CBiquadFilter::Create>},
    {"HP Filter", "{B33F47AE-1E7E-4CAF-A4C2-1ACED596164D}", WithChannels<CResonantHighPassFilter, CBiquadFilter::Create>},
    {"BP Filter", "{C1BAF8FC-F5CF-4217-BD04-32B802E7CE95}", WithChannels<CBandFilter, CBiquadFilter::Create>},
    {"Filter", "{6810EFEE-7C1D-4EAF-80AF-FBA785990C51}", WithChannels<CSimpleMultiModeFilter, CBiquadFilter::Create>},
    {"Phase Shifter", "{6E3607C8-3026-4FC6-8762-80D5D294DA43}", WithChannels<CPhaseShifter, int>},
    {"EQ", "{1AD8E4DB-AABD-4E69-972A-124558AB5ED3}", MakeEQ},
    {"Micro EQ", "{91F631A6-407F-4D4E-BC3A-4EA47024D455}", WithChannels<CMicroEQ, int>},
    {"Level", "{73303067-352C-4BCE-9ED8-E23511221F4C}", WithChannels<CLevel, int>},
    {"Comb Filter", "{39B8E858-55B5-4E81-B60D-9102F8C45FB9}", WithChannels<CCombFilter, CCombFilter::Config>},
    {"Comb Filter IIR", "{89F4501D-8CE2-469F-8AF7-4D7BC9BFE44E}", WithChannels<CCombFilterIIR, CCombFilterIIR::Config>},
    {"MS Encode", "{C2ECC26B-2F00-4B88-BD15-E248B563D80F}", WithoutArgument<CMSEncoder>},
    {"MS Decode", "{D0F7DC29-4179-475B-807A-846D2C2D4ED1}", WithoutArgument<CMSDecoder>},
    {"Pan", "{13C22791-7711-4226-860D-9A11C85B5B3E}", WithoutArgument<CSimplePan>},
    {"Stereo Strip", "{2685CC17-92C9-412D-858F-DECDF21689AE}", WithoutArgument<CSimpleStereoStrip>},
    {"Gain", "{6975E4CA-410C-48A8-BE71-1815302743C8}", MakeGain},
    {"Mute", "{C5C1125E-D79A-41C9-9830-31310661BD75}", WithChannels<CMuteFilter, int>},
    {"Compressor", "{8062F711-6BE7-4F6A-85CD-C0A71794F225}", WithChannels<CCompressorWithMakeUp, int>},
    {"Gate", "{73EFC0D3-20C1-41D8-B48D-19BEB23F8C69}", WithChannels<CSimpleGate, int>},
    {"Ducker", "{80D6A1AC-8230-4EF4-8B81-2A8C4B3A9D64}", WithChannels<CSimpleDucker, int>},
    {"Bit Crusher", "{CC4F3247-23D4-468E-B6E6-C8C0ACD45C72}", WithChannels<CSimpleBitCrusher, int>},
    {"Wave Shaper", "{DCFE8E7D-52C7-410A-A65A-5C8F367890FC}", WithChannels<CWaveShaperWithFilter, int>},
    {"Freq Shifter", "{FE181886-3B1B-4878-9350-1EDDEAF540A6}", WithChannels<CSimpleFrequencyShifter, int>},
    {"Pitch Shifter", "{8EFEEA2C-223F-4EA2-9839-27AA4C2771D8}", WithChannels<CSimplePitchShifter, int>},
    {"Harmonizer", "{A78C62F9-51FF-471C-A7DA-59C04D590F4A}", WithChannels<CSimpleHarmonizer, int>},
    {"Harmonizer", "{C4987E3B-2ECA-47A0-9BE5-1EF448EECFD6}", WithChannels<CSimpleHarmonizerMultiMono, int>},
    {"Pitch Bender", "{83D3D1F2-0378-408D-A9E9-2438554BA070}", WithChannels<CPitchBender, int>},
    {"Warble Wah", "{8C480540-F857-4EEE-80CA-F98DDFB7EA98}", WithChannels<CWarbleWah, int>},
    {"Echo", "{6D7CEC42-D610-4006-AAF3-71E446A82022}", MakeEcho},
    {"Reverb", "{74B23332-66DA-47B6-886D-74A832F21900}", WithChannels<CSimpleFDNReverb, int>},
    {"MultiTap Delay", "{6EDD6A47-3D5E-41C9-A190-CC3BBD839AEF}", MakeMultiTapDelay},
    {"Audio Player", "{4F8068AB-8D29-40CB-BFB8-A3CA0CF35ADB}", WithChannels<CAudioPlayer, int>},
    {"Convolver", "{86DDD905-0FF9-4F60-94FA-1D59513D9F56}", WithChannels<CConvolver, int>},
    {"MIDIThru", "{78058F68-170C-46CC-9043-4D6AFC8D504B}", WithoutArgument<CMIDIThruFilter>},
    {"Audio Player", "{99717D10-9FBD-4CCE-92EF-158A15B81CB9}", WithChannels<CAudioPlayer, int>},
    {"Phase Flip", "{777A2B8E-023C-4FE4-91B4-5F1D649D2D97}", WithChannels<CPhaseFlipFilter, int>},
};
constexpr int RowsCount = int(sizeof Rows / sizeof Rows[0]);

// Three cases: not attempted; attempted with a factory, which is registered; attempted with null,
// which means the registry refused it.
struct SRowState
{
    bool attempted = false;
    IObjectFactory* factory = nullptr;
};

std::mutex& RowsLock()
{
    // A function-local static is built on first use, and the language lets just one thread build
    // it, so the lock exists for whoever calls first.
    static std::mutex lock;
    return lock;
}

// Same index as Rows; read and written only under RowsLock().
SRowState States[RowsCount];
} // namespace

namespace
{
// The caller holds RowsLock().
bool RegisterRow(int row, const char* productName, int maxChannelsCount)
{
    SRowState& state = States[row];
    // A row is built at most once until the next unregistering, so a later call with another
    // product name or channel count changes nothing for it.
    if (!state.attempted)
    {
        state.attempted = true;
        const CPackageInfo package("Ostrand Audio", productName, Rows[row].folder);
        IObjectFactory* factory = Rows[row].make(Rows[row].classId, package, maxChannelsCount);
        // The registry keeps an earlier factory of the same ids: ours is not needed.
        if (Velmo::Runtime::RegisterFactory(Rows[row].classId, IAudioPlugin::InterfaceId, factory))
            state.factory = factory;
        else
            delete factory;
    }
    return state.factory != nullptr;
}
} // namespace

bool RegisterBuiltInPlugins(const char* productName, int maxChannelsCount)
{
    // Held for the whole loop, so a second caller finds the rows finished. The mutex is not
    // recursive: code run by the factories' construction or by the registry must not call back
    // into these two functions.
    std::lock_guard<std::mutex> guard(RowsLock());
    bool all = true;
    // RegisterRow stands left of the && below; with the operands swapped, the first failure would
    // keep the later rows from being registered.
    for (int i = 0; i < RowsCount; ++i)
        all = RegisterRow(i, productName, maxChannelsCount) && all;
    return all;
}

void UnregisterBuiltInPlugins()
{
    std::lock_guard<std::mutex> guard(RowsLock());
    for (int i = RowsCount - 1; i >= 0; --i)
    {
        SRowState& state = States[i];
        // A refused row is skipped: what the registry holds under its id belongs to someone else
        // and must stay.
        if (state.factory)
        {
            // The registry lets go of the factory before it is deleted; the other way round it
            // would hold a dangling pointer for a moment.
            Velmo::Runtime::UnregisterFactory(Rows[i].classId, IAudioPlugin::InterfaceId);
            delete state.factory;
        }
        // Refused rows are reset too, so the next RegisterBuiltInPlugins tries them again.
        state = SRowState();
    }
}

int GetBuiltInPluginsCount() { return RowsCount; }

// An index outside 0 to RowsCount - 1 gives null. The text is a literal of the table, so the
// caller must not free it.
const char* GetBuiltInPluginClassId(int row) { return row >= 0 && row < RowsCount ? Rows[row].classId : nullptr; }

const char* GetBuiltInPluginFolder(int row) { return row >= 0 && row < RowsCount ? Rows[row].folder : nullptr; }
