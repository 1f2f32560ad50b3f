/*
 * Turns a vhost command line into one of its commands and carries out describe, process, session
 * and bench. RunCommandLine picks a parser by the first word; the parser checks values through
 * CArguments, fills the options and calls a Run function whose result is the exit code. Process
 * and session open their inputs, load the module, choose a component, create and set up instances,
 * then let a CEngine pull from CFileSource and push to CFileSink; outputs are committed only after
 * a run that did not fail. A session runs several instances in one engine and can stream between
 * the first two. Both commands give their engines the StopRequest flag.
 */
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEditor.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostFiles.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/VHostSlots.h"
#include "Tools/vhost/WavFile.h"

namespace VHost
{

namespace
{
// Applies the settings in the order given and stops at the first that fails; those before it stay
// applied. The name ends at the first '=', so a value may hold more of them: "a=b=c" sets a to
// "b=c".
bool ApplySettings(CInstance& instance, const std::vector<std::string>& settings, std::string& error)
{
    for (const std::string& setting : settings)
    {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos)
        {
            error = "a setting is name=value, not \"" + setting + "\"";
            return false;
        }
        if (!instance.SetParameter(setting.substr(0, equals), setting.substr(equals + 1), error))
            return false;
    }
    // One pump serves the whole list, even an empty one; a setting that fails returns before it.
    instance.Pump();
    return true;
}

// The same for callers that report on a stream. The message is already written when this returns
// false, so the caller only passes on an exit code and must not print the error again.
bool ApplySettings(CInstance& instance, const std::vector<std::string>& settings, std::ostream& err)
{
    std::string error;
    if (ApplySettings(instance, settings, error))
        return true;
    err << "vhost: " << error << "\n";
    return false;
}

// The component matching the channel count (the file's, capped at the components offered).
const CComponent* ChooseComponent(const CEffect& effect, int channels)
{
    if (const CComponent* exact = effect.FindComponent(channels, channels))
        return exact;
    // Without an exact match stereo is preferred whatever was asked for: a mono file on an effect
    // that offers only 2 in, 2 out gets the stereo component, and PrepareInput then feeds both
    // inputs from the one channel.
    if (const CComponent* stereo = effect.FindComponent(2, 2))
        return stereo;
    // Null comes back only when the effect describes no component at all.
    return effect.components.empty() ? nullptr : effect.components.front();
}

// Two decimals for any number, percentages included. The write is bounded by the buffer, so a huge
// value is cut at 31 characters instead of running past the end.
std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// A whole of zero, as after a run that processed no audio, gives "0.00" instead of a division by
// zero. A part of 0.5 in a whole of 10 gives "5.00".
std::string Percent(double part, double whole)
{
    return Seconds(whole > 0.0 ? 100.0 * part / whole : 0.0);
}

// Lets the engine pull blocks from an input file. It holds only a reference, so the file must
// outlive it, and PrepareInput must have started the file before the first Read.
class CFileSource : public IBlockSource
{
public:
    explicit CFileSource(CInputFile& file) : file(file) {}
    bool Read(float* const* channels, size_t frames) override { return file.Read(channels, frames); }
    std::string GetError() const override { return file.GetError(); }

private:
    CInputFile& file;
};

// The counterpart for an output file, also by reference. It only passes blocks on: whether the
// file is kept is decided after the run, by Commit or Abandon on the COutputFile itself.
class CFileSink : public IBlockSink
{
public:
    explicit CFileSink(COutputFile& file) : file(file) {}
    bool Write(const float* const* channels, size_t frames) override { return file.Write(channels, frames); }
    std::string GetError() const override { return file.GetError(); }

private:
    COutputFile& file;
};

// Opens an input for `inputs` channels at `rate`: resampled or refused when its rate differs,
// a mono file feeding every input, more channels than inputs refused without a map.
bool PrepareInput(CInputFile& file, const std::string& path, double rate, bool resample, int inputs,
                  const std::vector<int>& map, std::ostream& err, std::string& error)
{
    // A file that is open already is not opened again. The commands open their inputs early, to
    // learn rate and channel count, and come here once the instance's number of inputs is known.
    if (!file.IsOpen() && !file.Open(path, error))
        return false;
    // This part only refuses or announces; the conversion is asked for at the end, where Start
    // gets the session's rate. A 44100 Hz file in a 48000 Hz session passes with a note, or fails
    // when resample is false.
    if (file.FileRate() != rate)
    {
        if (!resample)
        {
            error = path + " is at " + std::to_string(int(file.FileRate())) + " Hz, the session at " +
                    std::to_string(int(rate)) + " Hz (resampling is off)";
            return false;
        }
        err << "vhost: " << path << ": resampling from " << int(file.FileRate()) << " Hz to " << int(rate) << " Hz\n";
    }
    // Entry i of the map is the file channel, counted from 0, that feeds input i. For two inputs a
    // mono file gives {0, 0} and a stereo file {0, 1}; a stereo file on six inputs also gives {0,
    // 1}, a map shorter than the input count.
    std::vector<int> channels = map;
    if (channels.empty())
    {
        if (file.FileChannels() == 1 && inputs > 1)
        {
            channels.assign(size_t(inputs), 0);
            err << "vhost: " << path << " is mono: it feeds all " << inputs << " inputs\n";
        }
        else if (file.FileChannels() > inputs)
        {
            error = path + " has " + std::to_string(file.FileChannels()) + " channels, the configuration " +
                    std::to_string(inputs) + " inputs: choose them with --channels (e.g. --channels 1,2)";
            return false;
        }
        else
            for (int c = 0; c < file.FileChannels(); ++c)
                channels.push_back(c);
    }
    else if (int(channels.size()) > inputs)
    {
        // A map from the user may name fewer channels than there are inputs, or the same channel
        // twice, but not more channels than there are inputs.
        error = "--channels names " + std::to_string(channels.size()) + " channels for " + std::to_string(inputs) +
                " inputs";
        return false;
    }
    return file.Start(rate, inputs, channels, error);
}

// "1,2" -> {0, 1}; false for anything but a list of channel numbers from 1.
bool ParseChannels(const std::string& text, std::vector<int>& channels)
{
    // Cleared first, then filled item by item. After a false return the list may hold the items
    // read before the bad one, so the caller must not use it.
    channels.clear();
    size_t at = 0;
    // The test is <= so that an empty item at the very end is still seen: "1," reaches its end
    // with at equal to the size, reads an empty item and is refused. For "1,2" the items start at
    // 0 and 2, then at becomes 4, past the size of 3, and the loop ends.
    while (at <= text.size())
    {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        char* end = nullptr;
        const long value = std::strtol(item.c_str(), &end, 10);
        // The character at end catches trailing text, as in "2x". A number too big for long comes
        // back from strtol as the largest long, which the upper bound refuses. Repeats are
        // allowed, so "1,1" feeds two inputs from the first channel.
        if (item.empty() || !end || *end || value < 1 || value > 64)
            return false;
        channels.push_back(int(value) - 1);
        at = comma + 1;
    }
    return !channels.empty();
}

// Whether a stream receiver could listen on `port` now. A trial listener is opened as the
// module's receiver opens one for the local machine ("localhost", every address in turn,
// SO_REUSEADDR, IPv6 also taking IPv4), so a socket another process has bound there, on the
// loopback or the wildcard address, IPv4 or IPv6, refuses it as it would refuse the receiver.
// Nothing connects to the holder: a holder that accepts nothing would keep a connect waiting.
bool PortFree(int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    if (::getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &list) != 0)
        return true; // the receiver will say what it cannot do
    // Starts as taken and turns free at the first address that both binds and listens, which also
    // ends the loop. An address that yields no socket is passed over; when none of them works the
    // port counts as taken.
    bool free = false;
    for (const addrinfo* entry = list; entry && !free; entry = entry->ai_next)
    {
        // SOCK_CLOEXEC keeps the trial socket from being inherited by a program started from
        // another thread meanwhile, which would hold the port after the close below.
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0)
            continue;
        // SO_REUSEADDR lets the bind succeed while closed connections on the port still linger in
        // TIME_WAIT; without it a session started soon after another could find its own port
        // taken. On Linux it does not let a bind past a socket that is listening there.
        const int yes = 1, no = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (entry->ai_family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
        // Bind and listen must both succeed, because with SO_REUSEADDR a conflict may show only at
        // the listen. The socket is closed at once either way, which releases the port for the
        // receiver.
        free = ::bind(fd, entry->ai_addr, entry->ai_addrlen) == 0 && ::listen(fd, 1) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return free;
}

// Returns a complete JSON string with its surrounding quotes, so callers add none. Quotes,
// backslashes and bytes below 32 are escaped; bytes from 128 up pass unchanged, which keeps UTF-8
// text as it is.
std::string JsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\', quoted += c;
        else if (static_cast<unsigned char>(c) < 32)
        {
            // The casts to unsigned char matter: where char is signed, a UTF-8 byte such as 0xC3
            // is negative and would otherwise land in this branch. The six characters of an escape
            // and the terminator fit the 8 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            quoted += escaped;
        }
        else
            quoted += c;
    }
    return quoted + "\"";
}
} // namespace

// One flag for the whole process, made on first use. RunProcess and CSession hand its address to
// their engines, and the silent run before a session's mix also reads it between rounds. It is
// atomic so that it can be set while an engine runs on other threads.
std::atomic<bool>& StopRequest()
{
    static std::atomic<bool> request{false};
    return request;
}

// Stops at the first failure without undoing the steps before it, so an instance that fails here
// is left half set up. RunProcess gives up in that case before it begins its output.
bool ApplySetup(CInstance& instance, const SInstanceSetup& setup, std::string& error)
{
    // The state first, then every setting on top of it.
    if (!setup.loadStatePath.empty() && !instance.LoadState(setup.loadStatePath, error))
        return false;
    instance.Pump();
    for (const std::string& slot : setup.slots)
        if (!SetSlot(instance, slot, error))
            return false;
    for (const std::string& text : setup.strings)
        if (!SetString(instance, text, error))
            return false;
    return ApplySettings(instance, setup.settings, error);
}

// Describes a module as text or as one JSON object. Parameters, strings and slots are asked of a
// live instance, so the module must load and also create an instance; a failure of either gives 2.
// The values shown are those of a fresh instance, before any state or setting.
int RunDescribe(const std::string& modulePath, std::ostream& out, std::ostream& err, bool json)
{
    CModule module;
    std::string error;
    if (!module.Load(modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    // Left out with json, so that the output holds one JSON object and nothing before it.
    if (!json)
        module.GetCollection().Print(out);
    const CEffect* effect = module.GetEffect();
    const CComponent* component = ChooseComponent(*effect, 2);
    if (!component)
    {
        // An effect without components is no error here. The JSON is still valid, but has only the
        // effect and an empty parameter list: a reader must not count on the other keys.
        if (json)
            out << "{\"effect\": " << JsonText(effect->id) << ", \"parameters\": []}\n";
        return 0;
    }
    // No audio runs through this instance. It exists only to be asked about its parameters,
    // strings, slots and built-in effects, and goes when the function returns.
    CInstance instance(*effect, *component, 48000.0);
    if (!instance.Create(error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    const std::vector<CInstance::SParameterInfo> infos = instance.ParameterInfos();
    if (json)
    {
        out << "{\n  \"effect\": " << JsonText(effect->id) << ",\n  \"name\": "
            << JsonText(effect->names.empty() ? "" : effect->names.front()) << ",\n  \"inputs\": "
            << instance.InputChannels() << ",\n  \"outputs\": " << instance.OutputChannels()
            << ",\n  \"parameters\": [";
        // The separator is written before each element except the first, since JSON forbids a
        // comma after the last one. An empty list gives "[" and "]" with only a line break
        // between. The other lists below work the same way.
        for (size_t i = 0; i < infos.size(); ++i)
        {
            const auto& p = infos[i];
            out << (i ? ",\n" : "\n") << "    {\"id\": " << JsonText(p.identifier) << ", \"name\": " << JsonText(p.name)
                << ", \"type\": " << (p.continuous ? "\"continuous\"" : "\"discrete\"") << ", \"steps\": " << p.steps
                << ", \"min\": " << JsonText(p.minimum) << ", \"max\": " << JsonText(p.maximum)
                << ", \"unit\": " << JsonText(p.unit) << ", \"default\": " << JsonText(p.defaultValue)
                << ", \"value\": " << JsonText(p.value);
            // Only parameters with listed values get this key, so a reader must treat "values" as
            // optional.
            if (!p.values.empty())
            {
                out << ", \"values\": [";
                for (size_t v = 0; v < p.values.size(); ++v)
                    out << (v ? ", " : "") << JsonText(p.values[v]);
                out << "]";
            }
            out << "}";
        }
        out << "\n  ],\n  \"strings\": [";
        // Texts and names come from two separate calls and are matched by index. The texts set the
        // length; where the list of names is shorter, an empty name is written instead of reading
        // past its end.
        const std::vector<std::string> texts = DescribeStrings(instance);
        const std::vector<std::string> stringNames = ObjectNames(instance, true);
        for (size_t i = 0; i < texts.size(); ++i)
            out << (i ? ",\n" : "\n") << "    {\"string\": " << i << ", \"name\": "
                << JsonText(i < stringNames.size() ? stringNames[i] : "") << ", \"text\": " << JsonText(texts[i]) << "}";
        out << "\n  ],\n  \"slots\": [";
        const std::vector<SSlotInfo> slots = DescribeSlots(instance);
        for (size_t i = 0; i < slots.size(); ++i)
            out << (i ? ",\n" : "\n") << "    {\"slot\": " << slots[i].number << ", \"name\": "
                << JsonText(slots[i].slotName) << ", \"kind\": " << JsonText(slots[i].kind)
                << ", \"plugin\": " << JsonText(slots[i].plugin) << ", \"plugin_name\": " << JsonText(slots[i].name)
                << "}";
        out << "\n  ],\n  \"builtin_effects\": [";
        const auto builtIns = BuiltInPlugins(instance);
        for (size_t i = 0; i < builtIns.size(); ++i)
            out << (i ? ",\n" : "\n") << "    {\"name\": " << JsonText(builtIns[i].first)
                << ", \"class_id\": " << JsonText(builtIns[i].second) << "}";
        out << "\n  ]\n}\n";
        return 0;
    }
    out << "Parameters (" << infos.size() << "): id, \"name\", kind, range, unit, default\n";
    for (const auto& p : infos)
    {
        // The print stops at 767 characters, which a parameter with many listed values can reach.
        // The line break is written separately, so a row that was cut still ends its line.
        char line[768];
        std::string range = p.minimum + " .. " + p.maximum;
        // Listed values replace the minimum and maximum, joined as "Off | On" for two values with
        // those texts.
        if (!p.values.empty())
        {
            range.clear();
            for (size_t v = 0; v < p.values.size(); ++v)
                range += (v ? " | " : "") + p.values[v];
        }
        std::snprintf(line, sizeof(line), "  %-24s %-28s %s, %d steps, %s%s%s, default %s", p.identifier.c_str(),
                      ("\"" + p.name + "\"").c_str(), p.continuous ? "continuous" : "discrete", p.steps, range.c_str(),
                      p.unit.empty() ? "" : ", unit ", p.unit.c_str(), p.defaultValue.c_str());
        out << line << "\n";
    }
    const std::vector<std::string> texts = DescribeStrings(instance);
    const std::vector<std::string> stringNames = ObjectNames(instance, true);
    out << "Strings (" << texts.size() << ", for --string name=text or n=text): number, \"name\", \"text\"\n";
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Only the number and the name pass through the fixed buffer. The text itself goes
        // straight to the stream, so it is shown whole however long it is.
        char line[512];
        std::snprintf(line, sizeof(line), "  %-4zu %-28s ", i,
                      ("\"" + (i < stringNames.size() ? stringNames[i] : std::string()) + "\"").c_str());
        out << line << "\"" << texts[i] << "\"\n";
    }
    const std::vector<SSlotInfo> slots = DescribeSlots(instance);
    out << "Slots (" << slots.size()
        << ", for --slot name=plug-in or n=plug-in): custom properties, \"name\", what they hold\n";
    for (const SSlotInfo& slot : slots)
    {
        char line[512];
        std::snprintf(line, sizeof(line), "  %-4d %-28s ", slot.number, ("\"" + slot.slotName + "\"").c_str());
        out << line
            << (slot.kind.empty() ? std::string("empty") : slot.kind + " " + slot.plugin +
                                                               (slot.name.empty() ? "" : " (" + slot.name + ")"))
            << "\n";
    }
    const auto builtIns = BuiltInPlugins(instance);
    out << "Built-in effects (" << builtIns.size() << ", for --slot slot=name): \"name\", class id\n";
    for (const auto& [name, classId] : builtIns)
    {
        char line[512];
        std::snprintf(line, sizeof(line), "  %-28s %s", ("\"" + name + "\"").c_str(), classId.c_str());
        out << line << "\n";
    }
    return 0;
}

// Renders one file through one instance, without holding the engine to real time. The steps go
// from cheap to costly: paths, input, module, instance, set-up, render. Exit code 1 stands for
// paths, input, set-up or a failed run; 2 for a module that does not load, has no component or
// cannot create an instance.
int RunProcess(const SProcessOptions& options, std::ostream& out, std::ostream& err)
{
    std::string error;
    const bool toStdout = options.outputPath == "-";
    // With "-" the audio itself goes to standard output, so progress and the summary move to the
    // error stream; mixed into the WAV data they would corrupt it.
    std::ostream& info = toStdout ? err : out;
    auto fail = [&](const std::string& text, int code) {
        err << "vhost: " << text << "\n";
        return code;
    };
    // Every path before any work, so that a long render is never lost to a typo.
    if (!COutputFile::Check(options.outputPath, options.format, error))
        return fail(error, 1);
    if (!options.saveStatePath.empty() && !CheckWritablePath(options.saveStatePath, "state file", error))
        return fail(error, 1);
    if (!options.loadStatePath.empty() && ::access(options.loadStatePath.c_str(), R_OK) != 0)
        return fail("state file not found: " + options.loadStatePath, 1);
    CInputFile input;
    if (!input.Open(options.inputPath, error))
        return fail(error, 1);
    // A rate of zero or less counts as not given, and the run then follows the file, so nothing is
    // resampled.
    const double rate = options.rate > 0.0 ? options.rate : input.FileRate();
    CModule module;
    if (!module.Load(options.modulePath, error))
        return fail(error, 2);
    // A channel list sets the width asked for in place of the file's: channels 1,2 of a
    // six-channel file look for a stereo component, not one with six inputs.
    const int wanted = options.channels.empty() ? input.FileChannels() : int(options.channels.size());
    const CComponent* component = ChooseComponent(*module.GetEffect(), wanted);
    if (!component)
        return fail("the module describes no component", 2);
    CInstance instance(*module.GetEffect(), *component, rate);
    if (!instance.Create(error))
        return fail(error, 2);
    // The channel map depends on the instance's number of inputs, so the file opened above is only
    // started here, after Create.
    if (!PrepareInput(input, options.inputPath, rate, options.resample, instance.InputChannels(), options.channels, err,
                      error))
        return fail(error, 1);
    if (!ApplySetup(instance, {options.loadStatePath, options.slots, options.strings, options.settings}, error))
        return fail(error, 1);
    COutputFile output;
    // Begun only once the set-up has succeeded, so a mistyped setting fails before any output is
    // started.
    if (!output.Begin(options.outputPath, rate, instance.OutputChannels(), options.format, input.Frames(), error))
        return fail(error, 1);
    CFileSource source(input);
    CFileSink sink(output);
    CEngine engine({&instance}, options.blockSize, false);
    engine.SetStopFlag(&StopRequest());
    // More than 30 s at the processing rate, which is 1440000 frames at 48000 Hz. Shorter files
    // print no progress, only the summary.
    const bool longFile = input.Frames() > size_t(rate * 30.0);
    const SEngineStats stats = engine.Run({&source}, {&sink}, input.Frames(), [&](double fraction) {
        if (longFile)
            info << "processing: " << int(fraction * 100.0) << "%\n" << std::flush;
    });
    if (stats.failed)
    {
        // A failed run ends here and never reaches Commit; the message tells the user that there
        // is no output to look for.
        output.Abandon();
        return fail(stats.error + "; nothing written", 1);
    }
    if (!output.Commit(error))
        return fail(error, 1);
    // Saved from the instance as the render left it, and after the audio is committed. When only
    // this step fails the exit code is 1 although the output file is already in place.
    if (!options.saveStatePath.empty() && !instance.SaveState(options.saveStatePath, error))
        return fail(error, 1);
    // The cost is the time spent in callbacks against the length of the audio: 0.5 s of callbacks
    // for 10 s of audio prints 5.00 %. It leaves out the time spent outside the callbacks.
    info << "processed " << Seconds(stats.audioSeconds) << " s at " << int(rate) << " Hz in " << stats.blocks
         << " blocks, latency " << instance.GetLatency() << " samples, cost "
         << Percent(stats.callbackSeconds, stats.audioSeconds) << " % of real time\n";
    return 0;
}

// The settings of one end of a session's pair of streams. With port 5000 the first instance sends
// bus B1 to 5000 and receives B2 on 5001; the second sends B2 to 5001 and receives B1 on 5000, so
// each send port is the other's receive port. The switch that starts the sender must stay the last
// entry: SetUpInstance removes it with pop_back and StartSenders applies it with back.
std::vector<std::string> StreamSettings(int port, bool first)
{
    const std::string sendPort = std::to_string(first ? port : port + 1);
    const std::string receivePort = std::to_string(first ? port + 1 : port);
    const std::string sendBus = first ? "B1 " : "B2 ";
    const std::string receiveBus = first ? "B2 " : "B1 ";
    // Network bus n runs while "Busses" is above n. The sender starts last, so that a
    // session can start every receiver before any sender tries to connect.
    return {"Busses=3",
            receiveBus + "Scope=Local Machine",
            receiveBus + "Rcv Port=" + receivePort,
            receiveBus + "Receive=On",
            sendBus + "Scope=Local Machine",
            sendBus + "Send Port=" + sendPort,
            sendBus + "Send=On"};
}

// `count` frames of the first channel of `path` from frame `start`, read at `rate`; empty
// when the file cannot be read or is shorter.
std::vector<float> ReadFirstChannel(const std::string& path, double rate, size_t start, size_t count)
{
    CInputFile file;
    std::string error;
    if (!file.Open(path, error) || !file.Start(rate, 1, {0}, error) || file.Frames() < start + count)
        return {};
    std::vector<float> skipped(4096), window(count);
    // The start is reached by reading forward and dropping what comes, at most 4096 frames at a
    // time: a start of 10000 takes reads of 4096, 4096 and 1808 frames.
    for (size_t done = 0; done < start;)
    {
        const size_t n = std::min(skipped.size(), start - done);
        float* channel = skipped.data();
        if (!file.Read(&channel, n))
            return {};
        done += n;
    }
    float* channel = window.data();
    return file.Read(&channel, count) ? window : std::vector<float>();
}

// The delay in samples at which the stream's source file best matches the mix written by the
// receiving instance, searched up to a quarter second over one second from the middle of the
// mix; -1 when a file is too short or cannot be read back. A periodic source may match a
// period early or late.
int MeasureStreamDelay(const std::string& mixPath, const std::string& sourcePath, double rate, size_t frames)
{
    // At 48000 Hz this gives 12000 lags and a window of 48000 frames, so the mix must last about
    // two seconds for the window to fit between its middle and its end. A mix sent to standard
    // output cannot be read back, hence the test for "-".
    const size_t lags = size_t(rate / 4.0), length = size_t(rate), start = frames / 2;
    if (mixPath == "-" || start < lags || frames < start + length)
        return -1;
    const std::vector<float> y = ReadFirstChannel(mixPath, rate, start, length);
    // The source window starts lags frames earlier than the mix window, so x[j + lags - lag] is
    // the source sample lag frames before y[j]. With lag from 0 to lags - 1 the index runs from 1
    // to length + lags - 1 and stays inside x.
    const std::vector<float> x = ReadFirstChannel(sourcePath, rate, start - lags, length + lags);
    if (y.empty() || x.empty())
        return -1;
    // The lag with the largest sum of products wins. The search starts from 0.0, so silence, or
    // sums that never rise above zero, leaves -1; between equal sums the shorter delay stays. At
    // 48000 Hz this takes 12000 times 48000, or 576 million, products, which is why only one
    // second is compared.
    double best = 0.0;
    int found = -1;
    for (size_t lag = 0; lag < lags; ++lag)
    {
        double sum = 0.0;
        for (size_t j = 0; j < length; ++j)
            sum += double(y[j]) * double(x[j + lags - lag]);
        if (sum > best)
        {
            best = sum;
            found = int(lag);
        }
    }
    return found;
}

// A display value of an instance's output parameter, "?" when it has none.
std::string OutputText(const CInstance& instance, const std::string& name)
{
    // Callers give the name without its "OUT:" prefix. A missing parameter and one that yields no
    // text look the same to them, and CountGaps relies on "?" reading as zero.
    AAX_IParameter* parameter = instance.FindParameter("OUT:" + name);
    std::string value;
    if (!parameter || !parameter->GetValueString(32, &value))
        return "?";
    return value;
}

// The name prefixes ("B1 ") of an instance's network busses whose "Receive" is on.
std::vector<std::string> ReceivingBusses(const CInstance& instance)
{
    std::vector<std::string> busses;
    // Busses are numbered from 1 without holes, so the first one that has no "Receive" parameter
    // ends the scan; 63 is only an upper bound. A bus whose value cannot be read as text counts as
    // off.
    for (int b = 1; b < 64; ++b)
    {
        const std::string bus = "B" + std::to_string(b) + " ";
        AAX_IParameter* receive = instance.FindParameter(bus + "Receive");
        if (!receive)
            break;
        std::string value;
        if (receive->GetValueString(32, &value) && value == "On")
            busses.push_back(bus);
    }
    return busses;
}

// The name prefixes ("B1 ") of an instance's network busses whose "Send" is on.
std::vector<std::string> SendingBusses(const CInstance& instance)
{
    std::vector<std::string> busses;
    // Scans by the "Send" parameter alone, so a module may have a different number of send and
    // receive busses.
    for (int b = 1; b < 64; ++b)
    {
        const std::string bus = "B" + std::to_string(b) + " ";
        AAX_IParameter* send = instance.FindParameter(bus + "Send");
        if (!send)
            break;
        std::string value;
        if (send->GetValueString(32, &value) && value == "On")
            busses.push_back(bus);
    }
    return busses;
}

// What a receive bus saw of its stream: the latency it reported to the host with the one it
// measured, the network latency, the drift, and its gaps by cause ("Drop Outs" is their sum).
std::string ReceiveReport(const CInstance& instance, const std::string& bus)
{
    // The figure after "instance" is the latency of the whole instance, set beside the one this
    // bus reports. A value the module does not offer shows as "?" and does not stop the report.
    return "reported latency " + OutputText(instance, bus + "Reported Latency") + " (measured " +
           OutputText(instance, bus + "Rcv Latency") + ", \"Latency Comp\" " + OutputText(instance, bus + "Latency Comp") +
           ", instance " + std::to_string(instance.GetLatency()) + "), network latency " +
           OutputText(instance, bus + "Network Latency") + ", drift " + OutputText(instance, bus + "Drift") + ", gaps " +
           OutputText(instance, bus + "Drop Outs") + " (underruns " + OutputText(instance, bus + "Underruns") +
           ", overruns " + OutputText(instance, bus + "Overruns") + ", settling drops " +
           OutputText(instance, bus + "Settling Drops") + ", late frames " + OutputText(instance, bus + "Late Frames") + ")";
}

namespace
{

// One `vhost session` as it runs: its instances with their files and the streams between
// them. Each step returns 0 to go on, else the exit code after saying why on `err`.
class CSession
{
public:
    // The options and both streams are kept by reference and must outlive the session.
    CSession(const SSessionOptions& options, std::ostream& out, std::ostream& err)
        : options(options), out(out), err(err)
    {
    }

    // Good for one call per object, since the steps append to the member vectors. The chain stops
    // at the first code that is not zero, and its order matters: all receivers are set up by
    // CreateInstances before StartSenders turns the sends on, and BeginOutputs prepares the level
    // parameters that the silent run then watches.
    int Run()
    {
        int code = 0;
        if ((code = CheckOptions()) || (code = OpenInputs()) || (code = LoadModule()) || (code = CreateInstances()) ||
            (code = StartSenders()) || (code = BeginOutputs()))
            return code;
        PrerollUntilStreamsArrive();
        FindReceivers();
        return Play();
    }

private:
    int Fail(const std::string& text, int code)
    {
        err << "vhost: " << text << "\n";
        return code;
    }

    // What can be checked before anything loads: the instances, --edit and the outputs.
    int CheckOptions()
    {
        if (options.instances.empty())
            return Fail("a session needs at least one --instance", 1);
        // Zero means no editor; the instances count from 1. With two instances 2 is accepted and 3
        // refused.
        if (options.editInstance < 0 || options.editInstance > int(options.instances.size()))
            return Fail("--edit names instance " + std::to_string(options.editInstance) + " of " +
                            std::to_string(options.instances.size()),
                        1);
        if (options.editInstance > 0 && !options.realTime)
            return Fail("--edit plays the session in real time: it does not go with --offline", 1);
        for (const SSessionInstance& instance : options.instances)
            if (!COutputFile::Check(instance.outputPath, options.format, error))
                return Fail(error, 1);
        return 0;
    }

    // The inputs, the session's rate and, with streams, their two ports free.
    int OpenInputs()
    {
        for (const SSessionInstance& instance : options.instances)
        {
            inputs.push_back(std::make_unique<CInputFile>());
            if (!inputs.back()->Open(instance.inputPath, error))
                return Fail(error, 1);
        }
        // One rate for the whole session: files at another are resampled or refused.
        rate = options.rate > 0.0 ? options.rate : inputs.front()->FileRate();
        // The two streams use this port and the next. Both are tried before the module loads,
        // while a taken port can still be told from a stream that simply does not come.
        if (options.streamPort != 0)
            for (int port : {options.streamPort, options.streamPort + 1})
                if (!PortFree(port))
                    return Fail("port " + std::to_string(port) + " is taken: a stream cannot be received there", 1);
        return 0;
    }

    int LoadModule()
    {
        if (!module.Load(options.modulePath, error))
            return Fail(error, 2);
        // Two channels are asked for whatever the files hold, because all instances of the session
        // share this one component. PrepareInput fits each file to it.
        component = ChooseComponent(*module.GetEffect(), 2);
        if (!component)
            return Fail("the module describes no component", 2);
        return 0;
    }

    // Every instance with its input and set-up; the first two receive their streams, but do
    // not send yet.
    int CreateInstances()
    {
        // The minimum keeps the index within the instances. A stream port with a single instance
        // gives 1: that instance sends and receives, but the other end lies outside this session,
        // so ReportStreams compares the written mixes only when this is 2.
        streaming = options.streamPort != 0 ? std::min<size_t>(2, options.instances.size()) : 0;
        for (size_t i = 0; i < options.instances.size(); ++i)
        {
            instances.push_back(std::make_unique<CInstance>(*module.GetEffect(), *component, rate));
            if (!instances.back()->Create(error))
                return Fail("instance " + std::to_string(i + 1) + ": " + error, 2);
            if (!PrepareInput(*inputs[i], options.instances[i].inputPath, rate, options.resample,
                              instances.back()->InputChannels(), options.instances[i].channels, err, error))
                return Fail("instance " + std::to_string(i + 1) + ": " + error, 1);
            // The session lasts as long as its longest input, and every output is begun with this
            // one length. The value is complete only after the loop, so the outputs cannot begin
            // inside it.
            frames = std::max(frames, inputs[i]->Frames());
            if (const int code = SetUpInstance(i))
                return code;
            // The raw pointer stays valid while the vector grows: growing moves the unique_ptr,
            // not the instance it owns. The references that sources and sinks keep to their files
            // hold for the same reason.
            pointers.push_back(instances.back().get());
            sources.push_back(std::make_unique<CFileSource>(*inputs[i]));
        }
        return 0;
    }

    // Instance i's receiving stream (one of the first two), slots, strings and settings.
    int SetUpInstance(size_t i)
    {
        CInstance& instance = *instances[i];
        if (i < streaming)
        {
            // Asked first, so that a module without network busses gets one clear message instead
            // of a complaint about the first stream setting.
            if (!instance.FindParameter("B1 Send"))
                return Fail("the module has no network busses to stream on", 1);
            std::vector<std::string> settings = StreamSettings(options.streamPort, i == 0);
            // Takes off the setting that turns the sender on. While the first instance is set up
            // the second does not exist yet, so nothing would be listening at the other end.
            settings.pop_back();
            if (!ApplySettings(instance, settings, err))
                return 1;
            out << "instance " << i + 1 << ": sends bus " << (i == 0 ? 1 : 2) << " to 127.0.0.1:"
                << (i == 0 ? options.streamPort : options.streamPort + 1) << ", receives bus " << (i == 0 ? 2 : 1)
                << " on port " << (i == 0 ? options.streamPort + 1 : options.streamPort) << "\n";
        }
        // The user's slots, strings and settings follow the stream settings, so a setting given
        // for this instance can still change what the stream set-up chose, a bus's "Latency Comp"
        // for example.
        for (const std::string& slot : options.instances[i].slots)
            if (!SetSlot(instance, slot, error))
                return Fail("instance " + std::to_string(i + 1) + ": " + error, 1);
        for (const std::string& text : options.instances[i].strings)
            if (!SetString(instance, text, error))
                return Fail("instance " + std::to_string(i + 1) + ": " + error, 1);
        return ApplySettings(instance, options.instances[i].settings, err) ? 0 : 1;
    }

    // Every receiver listens by now; the senders start.
    int StartSenders()
    {
        for (size_t i = 0; i < streaming; ++i)
            if (!ApplySettings(*instances[i], {StreamSettings(options.streamPort, i == 0).back()}, err))
                return 1;
        return 0;
    }

    int BeginOutputs()
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            outputs.push_back(std::make_unique<COutputFile>());
            if (!outputs.back()->Begin(options.instances[i].outputPath, rate, instances[i]->OutputChannels(),
                                       options.format, frames, error))
                return Fail(error, 1);
            sinks.push_back(std::make_unique<CFileSink>(*outputs.back()));
        }
        // A stream counts as arrived once its receiving bus has held audio.
        arrived.assign(streaming, false);
        // The first instance receives on B2 and the second on B1, as StreamSettings lays out. A
        // module without this parameter leaves a null here; WatchStreams then never marks the
        // stream, and Play ends with the message that it never arrived.
        for (size_t i = 0; i < streaming; ++i)
            levels.push_back(instances[i]->FindParameter(i == 0 ? "OUT:B2 Buffer Level" : "OUT:B1 Buffer Level"));
        return 0;
    }

    void WatchStreams()
    {
        // A mark once set stays set, even if the buffer runs empty again later. The level is only
        // sampled, so this is called at each pump of the silent run and of the mix.
        for (size_t i = 0; i < streaming; ++i)
            if (levels[i] && levels[i]->GetNormalizedValue() > 0.0)
                arrived[i] = true;
    }

    // Streams connect on the wall clock: silence runs through the instances in real time
    // (nothing of it is written) until every stream has arrived, so that an offline session
    // does not render seconds of audio before its streams start.
    void PrerollUntilStreamsArrive()
    {
        if (!streaming)
            return;
        // Paced in real time even for an offline session, because connecting takes real time
        // however fast the blocks could be computed.
        CEngine preroll(pointers, options.blockSize, true);
        preroll.SetStopFlag(&StopRequest());
        // One null for each instance, in place of a source or a sink: the engine still runs them
        // all together, with silence going in and nothing kept of what comes out.
        const std::vector<IBlockSource*> silence(instances.size(), nullptr);
        const std::vector<IBlockSink*> drop(instances.size(), nullptr);
        // Up to 30 rounds of about a tenth of a second, so some three seconds in all. If a stream
        // is still missing then, the mix starts anyway and may yet receive it; Play decides at the
        // end.
        for (int round = 0; round < 30 && !StopRequest().load(); ++round)
        {
            WatchStreams();
            if (std::find(arrived.begin(), arrived.end(), false) == arrived.end())
                break;
            // Whole blocks: a short last block would make the receivers play part of a period
            // while their senders' next frames run on whole ones, an underrun soon after.
            const size_t blocks = (size_t(rate / 10.0) + size_t(options.blockSize) - 1) / size_t(options.blockSize);
            // The tenth of a second is rounded up to full blocks: at 48000 Hz with blocks of 512,
            // 4800 frames become 10 blocks, or 5120 frames.
            preroll.Run(silence, drop, blocks * size_t(options.blockSize), {}, [this] { WatchStreams(); });
        }
        // Arrival during the silence only ended the wait. Cleared here, the marks must be set
        // again during the mix, so a stream that broke off in between still fails the session.
        std::fill(arrived.begin(), arrived.end(), false);
        // The mix's clock starts with its first block at once: a period after the last block
        // of the silence, so that no block comes early for the frames on their way.
        std::this_thread::sleep_for(std::chrono::duration<double>(double(options.blockSize) / rate));
    }

    // Every receive bus that is on, whoever sends to it: the session's own pair of streams
    // or a sender in another process. The gaps they counted so far fell in the silence before
    // the mix.
    void FindReceivers()
    {
        for (size_t i = 0; i < instances.size(); ++i)
            for (const std::string& bus : ReceivingBusses(*instances[i]))
                receiving.emplace_back(i, bus);
        gapsBefore = CountGaps();
    }

    // The counters are read as display texts. One the module lacks comes back as "?", which strtol
    // turns into 0, so it adds nothing. The sum is taken once before the mix and once after it.
    int64_t CountGaps() const
    {
        int64_t sum = 0;
        for (const auto& [i, bus] : receiving)
            for (const char* cause : {"Underruns", "Overruns", "Settling Drops", "Late Frames"})
                sum += std::strtol(OutputText(*instances[i], bus + cause).c_str(), nullptr, 10);
        return sum;
    }

    // The mix, with the editor of one instance on the display while it plays (this thread
    // serves it; closing it leaves the session playing to its end), then the reports.
    int Play()
    {
        out << "session: " << instances.size() << " instances of \"" << module.GetEffect()->names.front()
            << "\" in one callback, block " << options.blockSize << ", " << int(rate) << " Hz"
            << (options.realTime ? ", real time\n" : "\n");
        CEditorOnDisplay editor;
        bool editing = false;
        if (options.editInstance > 0)
        {
            if (!editor.Show(*instances[size_t(options.editInstance - 1)], error))
                return Fail("instance " + std::to_string(options.editInstance) + ": " + error, 1);
            editing = true;
            out << "instance " << options.editInstance << ": editor open; closing it leaves the session playing "
                << "(Ctrl+C stops it)" << std::endl;
        }
        // Served along with the blocks. The flag drops when the editor is first found closed, so
        // it is closed and announced once, while the watch on the streams goes on to the end of
        // the mix.
        const auto onPump = [&] {
            WatchStreams();
            if (editing && !editor.Serve())
            {
                editing = false;
                editor.Close();
                out << "instance " << options.editInstance << ": editor closed; the session plays on" << std::endl;
            }
        };
        CEngine engine(pointers, options.blockSize, options.realTime);
        engine.SetStopFlag(&StopRequest());
        if (options.editInstance > 0)
            engine.SetMainWaiter(&editor);
        // Offline, each block waits for the streams to reach their receivers.
        CStreamGate gate({options.streamPort, options.streamPort + 1}, std::chrono::milliseconds(500));
        // The gate is built in any case, since ReportRun takes it, but the engine gets it only for
        // an offline session with streams. In real time the pace of the blocks already leaves the
        // streams their time.
        if (streaming && !options.realTime)
            engine.SetStreamGate(&gate);
        std::vector<IBlockSource*> sourcePointers;
        std::vector<IBlockSink*> sinkPointers;
        for (size_t i = 0; i < instances.size(); ++i)
        {
            sourcePointers.push_back(sources[i].get());
            sinkPointers.push_back(sinks[i].get());
        }
        const SEngineStats stats = engine.Run(
            sourcePointers, sinkPointers, frames,
            [&](double fraction) { out << "session: " << int(fraction * 100.0) << "%\n" << std::flush; }, onPump);
        // Reached when the editor was never shown, is still open or was closed from onPump, so
        // Close has to accept all three.
        editor.Close();
        // Printed before the checks below, so that a failed session also shows its blocks,
        // dropouts and cost.
        ReportRun(stats, gate);
        if (stats.failed)
            return Fail(stats.error + "; no mix written", 1);
        // Checked before the first Commit: when one stream is missing, none of the mixes is
        // written, not even those of instances without a stream.
        for (size_t i = 0; i < streaming; ++i)
            if (!arrived[i])
                return Fail("the stream to instance " + std::to_string(i + 1) + " never arrived (its port " +
                                std::to_string(i == 0 ? options.streamPort + 1 : options.streamPort) +
                                " taken, or no sender); no mix written",
                            1);
        // Committed in the order of the instances. A failure stops here, with the mixes before it
        // already written.
        for (auto& output : outputs)
            if (!output->Commit(error))
                return Fail(error, 1);
        // Comes after the commits because it reads the written mixes back from their files to
        // measure the delays.
        ReportStreams();
        return 0;
    }

    // The instances' files and latencies, the run's blocks, dropouts and cost, and offline the
    // wait for the streams.
    void ReportRun(const SEngineStats& stats, const CStreamGate& gate)
    {
        for (size_t i = 0; i < instances.size(); ++i)
            out << "instance " << i + 1 << ": " << options.instances[i].inputPath << " -> "
                << options.instances[i].outputPath << ", latency " << instances[i]->GetLatency() << " samples\n";
        out << "session: " << Seconds(stats.audioSeconds) << " s, " << stats.blocks << " blocks, " << stats.dropouts
            << " dropouts, cost " << Percent(stats.callbackSeconds, stats.audioSeconds) << " % of real time\n";
        if (streaming && !options.realTime)
            out << "session: waited " << Seconds(gate.WaitedSeconds()) << " s for the streams"
                << (gate.GaveUp() ? "; a stream fell behind by more than 0.5 s and was no longer waited for" : "") << "\n";
    }

    // Each stream, as its receiving instance saw it: the delay measured in the written mix
    // beside the latency the receive bus measured and the one it reported to the host (with
    // the bus's "Latency Comp"), the drift, and its gaps by cause ("Drop Outs" is their sum);
    // then every other receive bus, a stream from outside the session, and the gaps in all.
    void ReportStreams()
    {
        for (size_t i = 0; streaming == 2 && i < 2; ++i)
        {
            // The stream mixed into one instance's output carries the other's input, so the mixes
            // are compared crosswise: the first mix with the second input file, and the second mix
            // with the first.
            const size_t from = 1 - i;
            const std::string bus = i == 0 ? "B2 " : "B1 ";
            const int measured = MeasureStreamDelay(options.instances[i].outputPath,
                                                   options.instances[from].inputPath, rate, frames);
            // The prefix loses its letter and its closing blank for display: "B2 " becomes "2" and
            // "B12 " becomes "12".
            out << "instance " << i + 1 << ": stream from instance " << from + 1 << " on bus " << bus.substr(1, bus.size() - 2)
                << ": measured delay " << measured << " samples, " << ReceiveReport(*instances[i], bus) << "\n";
        }
        // Leaves out the two busses reported above. When fewer than two instances stream, nothing
        // was reported there and every receive bus is listed here.
        for (const auto& [i, bus] : receiving)
            if (!(streaming == 2 && i < 2 && bus == (i == 0 ? "B2 " : "B1 ")))
                out << "instance " << i + 1 << ": stream on bus " << bus.substr(1, bus.size() - 2) << ": "
                    << ReceiveReport(*instances[i], bus) << "\n";
        // Every send bus that is on: the frames it dropped unsent because its link could not
        // carry the stream (its overruns; the receiver hears each as a gap).
        for (size_t i = 0; i < instances.size(); ++i)
            for (const std::string& bus : SendingBusses(*instances[i]))
                out << "instance " << i + 1 << ": send on bus " << bus.substr(1, bus.size() - 2) << ": overruns "
                    << OutputText(*instances[i], bus + "Send Overruns") << " (frames dropped unsent)\n";
        if (!receiving.empty())
        {
            const int64_t gaps = CountGaps();
            out << "session: " << gaps << " network gaps\n";
            // The smaller of the two is shown, so that the part before the mix can never exceed
            // the total: 5 before and a later count of 3 print 3.
            if (gapsBefore > 0)
                out << "session: " << std::min(gapsBefore, gaps) << " of them while the streams connected, before the mix\n";
        }
    }

    const SSessionOptions& options;
    std::ostream& out;
    std::ostream& err;
    std::string error;
    // Declared in the order they must be made; they go in reverse (the instances before the
    // module, the files after it).
    std::vector<std::unique_ptr<CInputFile>> inputs;
    double rate = 0.0;
    CModule module;
    const CComponent* component = nullptr;
    std::vector<std::unique_ptr<CInstance>> instances;
    std::vector<CInstance*> pointers;
    std::vector<std::unique_ptr<CFileSource>> sources;
    std::vector<std::unique_ptr<COutputFile>> outputs;
    std::vector<std::unique_ptr<CFileSink>> sinks;
    size_t frames = 0;
    size_t streaming = 0; // the instances that stream to each other (0 or 2)
    // One entry for each streaming instance, in their order, null where the module has no such
    // parameter. The pointers come from the instances and are not released here.
    std::vector<AAX_IParameter*> levels;
    std::vector<bool> arrived;
    // Pairs of an index into instances and a bus prefix with its closing blank, such as 0 and "B2
    // ". The blank is needed, as parameter names are put straight after it.
    std::vector<std::pair<size_t, std::string>> receiving;
    int64_t gapsBefore = 0;
};

} // namespace

int RunSession(const SSessionOptions& options, std::ostream& out, std::ostream& err)
{
    CSession session(options, out, err);
    return session.Run();
}

// Measures what one instance costs when count of them share a callback, each fed from the same
// noise, and sets a plain gain loop beside it. Both figures are fractions of real time. The count
// and the seconds must be above zero, since both are divided by; ParseBench sees to that.
int RunBench(const std::string& modulePath, int count, double seconds, std::ostream& out, std::ostream& err)
{
    CModule module;
    std::string error;
    if (!module.Load(modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    const CComponent* component = ChooseComponent(*module.GetEffect(), 2);
    SAudio noise;
    noise.sampleRate = 48000.0;
    noise.channels.assign(2, std::vector<float>(size_t(seconds * noise.sampleRate)));
    // A linear congruential generator with a fixed seed, so every bench processes the same noise;
    // the wrap of the 32-bit product is part of it. The upper 24 bits scaled to 0 up to 1, less
    // 0.5 and halved, give samples from -0.25 to just under 0.25. The second channel continues the
    // sequence, so the two differ.
    uint32_t state = 1;
    for (auto& channel : noise.channels)
        for (float& sample : channel)
        {
            state = state * 1664525u + 1013904223u;
            sample = float(double(state >> 8) / double(1u << 24) - 0.5) * 0.5f;
        }
    // Kept outside the block below, whose end destroys the engine, the instances and their outputs
    // before the gain loop is timed.
    double perInstance = 0.0;
    {
        std::vector<std::unique_ptr<CInstance>> instances;
        std::vector<CInstance*> pointers;
        std::vector<const SAudio*> inputs;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back(std::make_unique<CInstance>(*module.GetEffect(), *component, noise.sampleRate));
            if (!instances.back()->Create(error))
            {
                err << "vhost: " << error << "\n";
                return 2;
            }
            pointers.push_back(instances.back().get());
            inputs.push_back(&noise);
        }
        std::vector<SAudio> outputs;
        CEngine engine(pointers, 512, false);
        const SEngineStats stats = engine.Run(inputs, outputs, 0);
        // The callback time covers all instances together, so it is divided by their count as
        // well: 0.8 s of callbacks for 10 s of audio and 8 instances give 0.01, printed as 1.0000
        // %.
        perInstance = stats.callbackSeconds / stats.audioSeconds / double(count);
    }
    // The floor: a plain gain loop over the same blocks, per instance.
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> left(512), right(512);
    // Writing to a volatile gives the loop an effect the compiler must keep; otherwise it could
    // remove the whole loop and the floor would measure nothing.
    volatile float sink = 0.0f;
    // Only whole blocks are read, which keeps at + k inside the noise: 480000 frames give 937
    // blocks and leave the last 256 unread.
    for (size_t at = 0; at + 512 <= noise.Frames(); at += 512)
    {
        for (size_t k = 0; k < 512; ++k)
        {
            left[k] = noise.channels[0][at + k] * 0.5f;
            right[k] = noise.channels[1][at + k] * 0.5f;
        }
        sink = sink + left[0] + right[511];
    }
    const double floor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / seconds;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "bench: %d instances in one callback: %.4f %% of real time per instance; plain gain loop %.5f %%; "
                  "ratio %.1f\n",
                  count, perInstance * 100.0, floor * 100.0, floor > 0.0 ? perInstance / floor : 0.0);
    out << line;
    return 0;
}

namespace
{
const char* const DescribeUsage = "  vhost describe <module> [--json]\n";
const char* const ProcessUsage =
    "  vhost process <module> <in> <out|-> [--set name=value]... [--slot slot=plug-in]...\n"
    "                [--string name=text]... [--load-state file] [--save-state file] [--rate R]\n"
    "                [--no-resample] [--channels a,b] [--format float|pcm16|pcm24] [--block N]\n";
const char* const SessionUsage =
    "  vhost session <module> --instance <in> <out> [--set name=value]... [--slot slot=plug-in]...\n"
    "                [--string name=text]... [--channels a,b] [--instance ...]... [--rate R]\n"
    "                [--no-resample] [--format F] [--block N] [--offline] [--stream port] [--edit n]\n";
const char* const BenchUsage = "  vhost bench <module> [instances] [seconds]\n";
const char* const DemoUsage = "  vhost demo <folder> [seconds]\n";
const char* const EditUsage =
    "  vhost edit <module> [--set name=value]... [--slot slot=plug-in]... [--string name=text]...\n"
    "                [--load-state file] [--save-state file]\n"
    "  vhost snapshot <module> <out.png> [--set name=value]... [--scale factor]\n";
const char* const Notes =
    "Inputs are any file libsndfile reads; the output's extension chooses WAV, FLAC or AIFF, and\n"
    "\"-\" writes WAV to standard output. A state loads first, then every --set applies. Files at\n"
    "another rate than the session's are resampled (or refused with --no-resample); a mono file\n"
    "feeds both inputs; more channels than inputs need --channels (file channels from 1).\n"
    "Parameter names match ignoring case and runs of blanks; values are display texts (\"-6 dB\").\n"
    "--slot slot=plug-in puts into a plug-in slot, given by its name or number (\"describe\"\n"
    "lists them, e.g. \"IN1 Slot 1\"), a VST 2 module (/path/x.so) or VST 3 bundle (/path/x.vst3)\n"
    "inside the plug-in search roots, or a built-in effect by name (\"Chorus\") or class id\n"
    "({...}); after the state, before the settings. A plug-in that is refused or does not load is\n"
    "an error. --string name=text sets one of the model's strings (by name or number; \"describe\"\n"
    "lists them with their texts) the same way.\n"
    "edit shows the editor on the X display while the instance plays silence in real time; it\n"
    "ends when its window closes (or on Ctrl+C), then writes --save-state. session --edit n shows\n"
    "instance n's editor (from 1) while the session plays in real time.\n"
    "Exit codes: 0 done, 1 bad input or a failure to do what was asked, 2 module unusable.\n";

// An empty or unknown command gets the text for all commands, which is how RunCommandLine asks for
// the general help. The commands are listed here by hand, so a new one needs its own branch.
std::string Usage(const std::string& command)
{
    if (command == "describe")
        return std::string("usage:\n") + DescribeUsage;
    if (command == "process")
        return std::string("usage:\n") + ProcessUsage + Notes;
    if (command == "session")
        return std::string("usage:\n") + SessionUsage + Notes;
    if (command == "bench")
        return std::string("usage:\n") + BenchUsage;
    if (command == "demo")
        return std::string("usage:\n") + DemoUsage;
    if (command == "edit" || command == "snapshot")
        return std::string("usage:\n") + EditUsage + Notes;
    return std::string("usage:\n") + DescribeUsage + ProcessUsage + SessionUsage + BenchUsage + DemoUsage + EditUsage +
           "  vhost --help | <command> --help | --version\n" + Notes;
}

// The bare word "help" counts only as the first argument. After a command RunCommandLine looks for
// the dashed forms alone, so a file named help can still be given.
bool IsHelp(const std::string& text) { return text == "--help" || text == "-h" || text == "help"; }

// Reads one command's arguments: the value checks every command shares, each writing its own
// error to `err`.
class CArguments
{
public:
    // Keeps references to the list, to its first entry and to the error stream. The list must
    // therefore hold at least the command and outlive this object; RunCommandLine has turned an
    // empty list away before it gets here.
    CArguments(const std::vector<std::string>& args, std::ostream& err) : args(args), command(args[0]), err(err) {}

    const std::vector<std::string>& args;
    const std::string& command;
    std::ostream& err;

    // At least `count` arguments, else the command's usage.
    bool Need(size_t count) const
    {
        // The count includes the command word itself: process asks for 4, which are the command,
        // the module, the input and the output.
        if (args.size() >= count)
            return true;
        err << Usage(command);
        return false;
    }
    // Whether the option at `i` has a value after it.
    bool HasValue(size_t i) const { return i + 1 < args.size(); }
    // A known option at the end of the line without its value lands here too, because the parsers
    // test for a value together with the name. That is why the message also says incomplete.
    int Unknown(const std::string& option) const
    {
        err << "vhost: unknown or incomplete option \"" << option << "\"\n" << Usage(command);
        return 1;
    }
    bool Block(const std::string& text, int& block) const
    {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // An empty text reads as 0 and fails the lower bound; a number too big for long becomes
        // the largest long and fails the upper one; "512x" fails at the x.
        if (!end || *end || value < 1 || value > 65536)
        {
            err << "vhost: bad block size \"" << text << "\"\n";
            return false;
        }
        block = int(value);
        return true;
    }
    bool Rate(const std::string& text, double& rate) const
    {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The range is tested in negated form so that "nan", which strtod accepts, is refused:
        // every comparison with it is false. A rate such as 44100.5 fails the last test.
        if (!end || *end || !(value >= 8000.0 && value <= 768000.0) || value != std::floor(value))
        {
            err << "vhost: bad sample rate \"" << text << "\" (a whole number of Hz from 8000 to 768000)\n";
            return false;
        }
        rate = value;
        return true;
    }
    bool Format(const std::string& text, ESampleFormat& format) const
    {
        if (ParseSampleFormat(text, format))
            return true;
        err << "vhost: bad format \"" << text << "\" (float, pcm16 or pcm24)\n";
        return false;
    }
    bool Channels(const std::string& text, std::vector<int>& channels) const
    {
        if (ParseChannels(text, channels))
            return true;
        err << "vhost: bad channel list \"" << text << "\" (file channels from 1, e.g. 1,2)\n";
        return false;
    }
    // The rendering options process and session share (--block, --rate, --no-resample,
    // --format): 1 when `i` was one of them and read, 0 when it was none, -1 on a bad value.
    template <typename Options> int RenderOption(size_t& i, Options& options) const
    {
        // The index moves onto the value when one is read, and the caller's loop then steps past
        // it. On 0 it has not moved, so the caller can try the same word against its other
        // options. The template fits any options with blockSize, rate, resample and format.
        const bool hasValue = HasValue(i);
        if (args[i] == "--block" && hasValue)
            return Block(args[++i], options.blockSize) ? 1 : -1;
        if (args[i] == "--rate" && hasValue)
            return Rate(args[++i], options.rate) ? 1 : -1;
        if (args[i] == "--no-resample")
        {
            options.resample = false;
            return 1;
        }
        if (args[i] == "--format" && hasValue)
            return Format(args[++i], options.format) ? 1 : -1;
        return 0;
    }
    // A whole number in [low, high]; `what` names it in the error.
    bool Number(const std::string& text, long low, long high, const std::string& what, long& number) const
    {
        char* end = nullptr;
        // The number is written even when it is refused, so callers must look at the result first.
        // The error has no line break: each caller ends the line itself, as ParseSession does with
        // a hint for --edit.
        number = std::strtol(text.c_str(), &end, 10);
        if (!end || *end || number < low || number > high)
        {
            err << "vhost: bad " << what << " \"" << text << "\"";
            return false;
        }
        return true;
    }
};

int ParseDescribe(const CArguments& a, std::ostream& out, std::ostream& err)
{
    if (!a.Need(2))
        return 1;
    bool json = false;
    for (size_t i = 2; i < a.args.size(); ++i)
        if (a.args[i] == "--json")
            json = true;
        else
            return a.Unknown(a.args[i]);
    return RunDescribe(a.args[1], out, err, json);
}

int ParseProcess(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(4))
        return 1;
    SProcessOptions options;
    options.modulePath = args[1];
    options.inputPath = args[2];
    options.outputPath = args[3];
    for (size_t i = 4; i < args.size(); ++i)
    {
        // Whatever word follows an option is taken as its value, even one that starts with dashes.
        // Each branch moves the index past the value it takes.
        const bool hasValue = a.HasValue(i);
        if (args[i] == "--set" && hasValue)
            options.settings.push_back(args[++i]);
        else if (args[i] == "--slot" && hasValue)
            options.slots.push_back(args[++i]);
        else if (args[i] == "--string" && hasValue)
            options.strings.push_back(args[++i]);
        else if (const int read = a.RenderOption(i, options); read != 0)
        {
            // The error has already been written by RenderOption, so only the exit code is left to
            // give.
            if (read < 0)
                return 1;
        }
        else if (args[i] == "--load-state" && hasValue)
            options.loadStatePath = args[++i];
        else if (args[i] == "--save-state" && hasValue)
            options.saveStatePath = args[++i];
        else if (args[i] == "--channels" && hasValue)
        {
            if (!a.Channels(args[++i], options.channels))
                return 1;
        }
        else
            return a.Unknown(args[i]);
    }
    return RunProcess(options, out, err);
}

// An instance's own options, which follow its --instance: true when `i` was one of them.
bool ParseSessionInstanceOption(const CArguments& a, size_t& i, SSessionOptions& options, bool& failed)
{
    const auto& args = a.args;
    // With no --instance yet there is nothing to attach the option to. False sends ParseSession on
    // to its remaining options, and a stray --set ends there as unknown.
    if (options.instances.empty() || !a.HasValue(i))
        return false;
    // An option belongs to the last --instance before it, so the order of the words matters. A bad
    // channel list still counts as recognised: the result is true and failed carries the error.
    auto& instance = options.instances.back();
    if (args[i] == "--set")
        instance.settings.push_back(args[++i]);
    else if (args[i] == "--slot")
        instance.slots.push_back(args[++i]);
    else if (args[i] == "--string")
        instance.strings.push_back(args[++i]);
    else if (args[i] == "--channels")
        failed = !a.Channels(args[++i], instance.channels);
    else
        return false;
    return true;
}

int ParseSession(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(2))
        return 1;
    SSessionOptions options;
    options.modulePath = args[1];
    for (size_t i = 2; i < args.size(); ++i)
    {
        const bool hasValue = a.HasValue(i);
        bool failed = false;
        long number = 0;
        // Takes two words, the input and the output. With fewer left the test fails, no later
        // branch matches and the option is reported as incomplete.
        if (args[i] == "--instance" && i + 2 < args.size())
        {
            options.instances.push_back({args[i + 1], args[i + 2], {}, {}, {}});
            i += 2;
        }
        else if (ParseSessionInstanceOption(a, i, options, failed))
        {
            if (failed)
                return 1;
        }
        else if (const int read = a.RenderOption(i, options); read != 0)
        {
            if (read < 0)
                return 1;
        }
        else if (args[i] == "--offline")
            options.realTime = false;
        else if (args[i] == "--edit" && hasValue)
        {
            // Only a rough range: how many instances there are is known once all words are read,
            // and CheckOptions then compares the number with it.
            if (!a.Number(args[++i], 1, 1024, "instance number", number))
            {
                err << " for --edit (from 1)\n";
                return 1;
            }
            options.editInstance = int(number);
        }
        else if (args[i] == "--stream" && hasValue)
        {
            // The top is 65534 rather than 65535 because the session also uses the port after this
            // one.
            if (!a.Number(args[++i], 1024, 65534, "stream port", number))
            {
                err << "\n";
                return 1;
            }
            options.streamPort = int(number);
        }
        else
            return a.Unknown(args[i]);
    }
    return RunSession(options, out, err);
}

int ParseBench(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(2))
        return 1;
    const int count = args.size() > 2 ? std::atoi(args[2].c_str()) : 8;
    const double seconds = args.size() > 3 ? std::atof(args[3].c_str()) : 10.0;
    // Text that is no number reads as 0, and the lower bounds refuse it. The negated test on the
    // seconds turns away "nan" as well.
    if (count < 1 || count > 256 || !(seconds > 0.0 && seconds <= 3600.0))
    {
        err << "vhost: bad bench arguments\n";
        return 1;
    }
    return RunBench(args[1], count, seconds, out, err);
}

int ParseDemo(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(2))
        return 1;
    const double seconds = args.size() > 2 ? std::atof(args[2].c_str()) : 6.0;
    std::string error;
    // A length out of range is caught before anything is written, since the second test is then
    // skipped. The error stays empty in that case, which selects the message below.
    if (!(seconds > 0.0 && seconds <= 600.0) || !WriteDemoMaterial(args[1], seconds, error))
    {
        err << "vhost: " << (error.empty() ? "bad demo length" : error) << "\n";
        return 1;
    }
    out << "demo material written to " << args[1] << "\n";
    return 0;
}

int ParseEdit(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(2))
        return 1;
    // The state to load is part of the set-up, applied with the slots, strings and settings; the
    // path to save to stands apart, as it is used when the editor has closed. Rendering options
    // such as --rate are not taken here and end as unknown.
    SEditOptions options;
    options.modulePath = args[1];
    for (size_t i = 2; i < args.size(); ++i)
    {
        const bool hasValue = a.HasValue(i);
        if (args[i] == "--set" && hasValue)
            options.setup.settings.push_back(args[++i]);
        else if (args[i] == "--slot" && hasValue)
            options.setup.slots.push_back(args[++i]);
        else if (args[i] == "--string" && hasValue)
            options.setup.strings.push_back(args[++i]);
        else if (args[i] == "--load-state" && hasValue)
            options.setup.loadStatePath = args[++i];
        else if (args[i] == "--save-state" && hasValue)
            options.saveStatePath = args[++i];
        else
            return a.Unknown(args[i]);
    }
    return RunEdit(options, out, err);
}

int ParseSnapshot(const CArguments& a, std::ostream& out, std::ostream& err)
{
    const auto& args = a.args;
    if (!a.Need(3))
        return 1;
    std::vector<std::string> settings;
    double scale = 1.0;
    for (size_t i = 3; i < args.size(); ++i)
        if (args[i] == "--set" && a.HasValue(i))
            settings.push_back(args[++i]);
        else if (args[i] == "--scale" && a.HasValue(i))
        {
            char* end = nullptr;
            const std::string& text = args[++i];
            scale = std::strtod(text.c_str(), &end);
            // The first test catches text in which no number could be read, the second trailing
            // text as in "2x". The negated range also refuses "nan".
            if (end == text.c_str() || *end != '\0' || !(scale >= 0.25 && scale <= 4.0))
            {
                err << "vhost: --scale takes a factor from 0.25 to 4 (1 = 100 %), not \"" << text << "\"\n";
                return 1;
            }
        }
        else
            return a.Unknown(args[i]);
    return RunSnapshot(args[1], args[2], settings, scale, out, err);
}
} // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
    {
        err << Usage("");
        return 1;
    }
    const std::string& command = args[0];
    if (IsHelp(command))
    {
        // "help session" prints the usage of that command; a second word that names no command
        // gets the general text. Help that was asked for goes to the normal output with code 0,
        // unlike usage shown after a mistake.
        out << Usage(args.size() > 1 ? args[1] : "");
        return 0;
    }
    if (command == "--version" || command == "-V")
    {
        out << "vhost " << VHOST_VERSION << "\n";
        return 0;
    }
    // Looked for before any parsing, so that help is given without the arguments a command needs.
    // It wins at every position, even where the word would otherwise be an option's value.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h")
        {
            out << Usage(command);
            return 0;
        }
    using Parse = int (*)(const CArguments&, std::ostream&, std::ostream&);
    // Ties each command word to its parser. A new command needs an entry here and its text in
    // Usage; the parsers share one signature so that they fit the table.
    static const std::pair<const char*, Parse> commands[] = {
        {"describe", &ParseDescribe}, {"process", &ParseProcess}, {"session", &ParseSession},
        {"bench", &ParseBench},       {"demo", &ParseDemo},       {"edit", &ParseEdit},
        {"snapshot", &ParseSnapshot},
    };
    for (const auto& [name, parse] : commands)
        if (command == name)
            return parse(CArguments(args, err), out, err);
    err << "vhost: unknown command \"" << command << "\"\n" << Usage("");
    return 1;
}

} // namespace VHost
