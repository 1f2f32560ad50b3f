#include "Tools/vhost/VHostCommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/WavFile.h"

namespace VHost
{

namespace
{
bool ApplySettings(CInstance& instance, const std::vector<std::string>& settings, std::ostream& err)
{
    for (const std::string& setting : settings)
    {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos)
        {
            err << "vhost: a setting is name=value, not \"" << setting << "\"\n";
            return false;
        }
        std::string error;
        if (!instance.SetParameter(setting.substr(0, equals), setting.substr(equals + 1), error))
        {
            err << "vhost: " << error << "\n";
            return false;
        }
    }
    instance.Pump();
    return true;
}

// The component matching the channel count (the file's, capped at the components offered).
const CComponent* ChooseComponent(const CEffect& effect, int channels)
{
    if (const CComponent* exact = effect.FindComponent(channels, channels))
        return exact;
    if (const CComponent* stereo = effect.FindComponent(2, 2))
        return stereo;
    return effect.components.empty() ? nullptr : effect.components.front();
}

std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}
} // namespace

int RunDescribe(const std::string& modulePath, std::ostream& out, std::ostream& err)
{
    CModule module;
    std::string error;
    if (!module.Load(modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    module.GetCollection().Print(out);
    const CEffect* effect = module.GetEffect();
    const CComponent* component = ChooseComponent(*effect, 2);
    if (!component)
        return 0;
    {
        CInstance instance(*effect, *component, 48000.0);
        if (!instance.Create(error))
        {
            err << "vhost: " << error << "\n";
            return 2;
        }
        out << "Parameters (" << instance.Parameters()->GetNumberOfParameters() << "):\n";
        for (const std::string& line : instance.DescribeParameters())
            out << "  " << line << "\n";
    }
    return 0;
}

int RunProcess(const SProcessOptions& options, std::ostream& out, std::ostream& err)
{
    SAudio input;
    std::string error;
    if (!ReadWav(options.inputPath, input, error))
    {
        err << "vhost: " << error << "\n";
        return 1;
    }
    CModule module;
    if (!module.Load(options.modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    const CComponent* component = ChooseComponent(*module.GetEffect(), int(input.channels.size()));
    if (!component)
    {
        err << "vhost: the module describes no component\n";
        return 2;
    }
    std::vector<SAudio> outputs;
    {
        CInstance instance(*module.GetEffect(), *component, input.sampleRate);
        if (!instance.Create(error))
        {
            err << "vhost: " << error << "\n";
            return 2;
        }
        if (!options.loadStatePath.empty() && !instance.LoadState(options.loadStatePath, error))
        {
            err << "vhost: " << error << "\n";
            return 1;
        }
        if (!ApplySettings(instance, options.settings, err))
            return 1;
        CEngine engine({&instance}, options.blockSize, false);
        const bool longFile = input.Frames() > size_t(input.sampleRate * 30.0);
        const SEngineStats stats = engine.Run({&input}, outputs, input.Frames(), [&](double fraction) {
            if (longFile)
                out << "processing: " << int(fraction * 100.0) << "%\n" << std::flush;
        });
        if (!options.saveStatePath.empty() && !instance.SaveState(options.saveStatePath, error))
        {
            err << "vhost: " << error << "\n";
            return 1;
        }
        out << "processed " << Seconds(stats.audioSeconds) << " s in " << stats.blocks << " blocks, latency "
            << instance.GetLatency() << " samples, cost " << Seconds(100.0 * stats.callbackSeconds / stats.audioSeconds)
            << " % of real time\n";
    }
    if (!WriteWav(options.outputPath, outputs.front(), error))
    {
        err << "vhost: " << error << "\n";
        return 1;
    }
    return 0;
}

std::vector<std::string> StreamSettings(int port, bool first)
{
    const std::string sendPort = std::to_string(first ? port : port + 1);
    const std::string receivePort = std::to_string(first ? port + 1 : port);
    const std::string sendBus = first ? "B1 " : "B2 ";
    const std::string receiveBus = first ? "B2 " : "B1 ";
    // Network bus n runs while "Busses" is above n.
    return {"Busses=3",                        sendBus + "Scope=Local Machine",        sendBus + "Send Port=" + sendPort, sendBus + "Send=On",
            receiveBus + "Scope=Local Machine",     receiveBus + "Rcv Port=" + receivePort,
            receiveBus + "Receive=On"};
}

// The delay in samples at which `other` (a stream's source) best matches `mix` (what the
// receiving instance played), searched up to a quarter second over one second from the middle
// of the mix; -1 when the mix is too short. A periodic source may match a period early or late.
int MeasureStreamDelay(const SAudio& mix, const SAudio& other)
{
    if (mix.channels.empty() || other.channels.empty())
        return -1;
    const std::vector<float>& y = mix.channels.front();
    const std::vector<float>& x = other.channels.front();
    const int lags = int(mix.sampleRate / 4.0), length = int(mix.sampleRate);
    const size_t start = y.size() / 2;
    if (y.size() < start + size_t(length) || start < size_t(lags) || x.size() < start + size_t(length))
        return -1;
    double best = 0.0;
    int found = -1;
    for (int lag = 0; lag < lags; ++lag)
    {
        double sum = 0.0;
        for (int j = 0; j < length; ++j)
            sum += double(y[start + size_t(j)]) * double(x[start + size_t(j) - size_t(lag)]);
        if (sum > best)
        {
            best = sum;
            found = lag;
        }
    }
    return found;
}

// A display value of an instance's output parameter, "?" when it has none.
std::string OutputText(const CInstance& instance, const std::string& name)
{
    AAX_IParameter* parameter = instance.FindParameter("OUT:" + name);
    std::string value;
    if (!parameter || !parameter->GetValueString(32, &value))
        return "?";
    return value;
}

int RunSession(const SSessionOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.instances.empty())
    {
        err << "vhost: a session needs at least one --instance\n";
        return 1;
    }
    std::string error;
    std::vector<SAudio> inputs(options.instances.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!ReadWav(options.instances[i].inputPath, inputs[i], error))
        {
            err << "vhost: " << error << "\n";
            return 1;
        }
    CModule module;
    if (!module.Load(options.modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    const CComponent* component = ChooseComponent(*module.GetEffect(), 2);
    if (!component)
    {
        err << "vhost: the module describes no component\n";
        return 2;
    }
    std::vector<SAudio> outputs;
    {
        std::vector<std::unique_ptr<CInstance>> instances;
        std::vector<CInstance*> pointers;
        std::vector<const SAudio*> inputPointers;
        for (size_t i = 0; i < options.instances.size(); ++i)
        {
            instances.push_back(std::make_unique<CInstance>(*module.GetEffect(), *component, inputs[i].sampleRate));
            if (!instances.back()->Create(error))
            {
                err << "vhost: instance " << i + 1 << ": " << error << "\n";
                return 2;
            }
            if (options.streamPort != 0 && i < 2)
            {
                if (!instances.back()->FindParameter("B1 Send"))
                {
                    err << "vhost: the module has no network busses to stream on\n";
                    return 1;
                }
                if (!ApplySettings(*instances.back(), StreamSettings(options.streamPort, i == 0), err))
                    return 1;
                out << "instance " << i + 1 << ": sends bus " << (i == 0 ? 1 : 2) << " to 127.0.0.1:"
                    << (i == 0 ? options.streamPort : options.streamPort + 1) << ", receives bus " << (i == 0 ? 2 : 1)
                    << " on port " << (i == 0 ? options.streamPort + 1 : options.streamPort) << "\n";
            }
            if (!ApplySettings(*instances.back(), options.instances[i].settings, err))
                return 1;
            pointers.push_back(instances.back().get());
            inputPointers.push_back(&inputs[i]);
        }
        out << "session: " << instances.size() << " instances of \"" << module.GetEffect()->names.front()
            << "\" in one callback, block " << options.blockSize << (options.realTime ? ", real time\n" : "\n");
        CEngine engine(pointers, options.blockSize, options.realTime);
        const SEngineStats stats = engine.Run(inputPointers, outputs, 0, [&](double fraction) {
            out << "session: " << int(fraction * 100.0) << "%\n" << std::flush;
        });
        for (size_t i = 0; i < instances.size(); ++i)
            out << "instance " << i + 1 << ": " << options.instances[i].inputPath << " -> "
                << options.instances[i].outputPath << ", latency " << instances[i]->GetLatency() << " samples\n";
        // Each stream: the delay measured in the mix beside what the receiver reported, and
        // its gaps (the receive bus's "Drop Outs" counts every one).
        for (size_t i = 0; options.streamPort != 0 && i < std::min<size_t>(instances.size(), 2); ++i)
        {
            const size_t from = 1 - i;
            const std::string bus = i == 0 ? "B2 " : "B1 ";
            const int measured = from < outputs.size() ? MeasureStreamDelay(outputs[i], *inputPointers[from]) : -1;
            out << "instance " << i + 1 << ": stream from instance " << from + 1 << " on bus " << bus[1]
                << ": measured delay " << measured << " samples, reported latency " << instances[i]->GetLatency()
                << " samples, network latency " << OutputText(*instances[i], bus + "Network Latency") << ", drift "
                << OutputText(*instances[i], bus + "Drift") << ", gaps " << OutputText(*instances[i], bus + "Drop Outs")
                << "\n";
        }
        out << "session: " << Seconds(stats.audioSeconds) << " s, " << stats.blocks << " blocks, " << stats.dropouts
            << " dropouts, cost " << Seconds(100.0 * stats.callbackSeconds / stats.audioSeconds)
            << " % of real time\n";
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        if (!WriteWav(options.instances[i].outputPath, outputs[i], error))
        {
            err << "vhost: " << error << "\n";
            return 1;
        }
    return 0;
}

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
    uint32_t state = 1;
    for (auto& channel : noise.channels)
        for (float& sample : channel)
        {
            state = state * 1664525u + 1013904223u;
            sample = float(double(state >> 8) / double(1u << 24) - 0.5) * 0.5f;
        }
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
        perInstance = stats.callbackSeconds / stats.audioSeconds / double(count);
    }
    // The floor: a plain gain loop over the same blocks, per instance.
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> left(512), right(512);
    volatile float sink = 0.0f;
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

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const char* usage =
        "usage:\n"
        "  vhost describe <module>\n"
        "  vhost process <module> <in.wav> <out.wav> [--set name=value]... [--block N]\n"
        "                [--load-state file] [--save-state file]\n"
        "  vhost session <module> --instance <in.wav> <out.wav> [--set name=value]... \n"
        "                [--instance ...]... [--block N] [--offline] [--stream port]\n"
        "  vhost bench <module> [instances] [seconds]\n"
        "  vhost demo <folder> [seconds]\n";
    if (args.empty())
    {
        err << usage;
        return 1;
    }
    const std::string& command = args[0];
    auto need = [&](size_t count) {
        if (args.size() < count)
        {
            err << usage;
            return false;
        }
        return true;
    };
    auto parseBlock = [&](const std::string& text, int& block) {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (!end || *end || value < 1 || value > 65536)
        {
            err << "vhost: bad block size \"" << text << "\"\n";
            return false;
        }
        block = int(value);
        return true;
    };
    if (command == "describe")
        return need(2) ? RunDescribe(args[1], out, err) : 1;
    if (command == "process")
    {
        if (!need(4))
            return 1;
        SProcessOptions options;
        options.modulePath = args[1];
        options.inputPath = args[2];
        options.outputPath = args[3];
        for (size_t i = 4; i < args.size(); ++i)
        {
            const bool hasValue = i + 1 < args.size();
            if (args[i] == "--set" && hasValue)
                options.settings.push_back(args[++i]);
            else if (args[i] == "--block" && hasValue)
            {
                if (!parseBlock(args[++i], options.blockSize))
                    return 1;
            }
            else if (args[i] == "--load-state" && hasValue)
                options.loadStatePath = args[++i];
            else if (args[i] == "--save-state" && hasValue)
                options.saveStatePath = args[++i];
            else
            {
                err << "vhost: unknown option \"" << args[i] << "\"\n" << usage;
                return 1;
            }
        }
        return RunProcess(options, out, err);
    }
    if (command == "session")
    {
        if (!need(2))
            return 1;
        SSessionOptions options;
        options.modulePath = args[1];
        for (size_t i = 2; i < args.size(); ++i)
        {
            if (args[i] == "--instance" && i + 2 < args.size())
            {
                options.instances.push_back({args[i + 1], args[i + 2], {}});
                i += 2;
            }
            else if (args[i] == "--set" && i + 1 < args.size() && !options.instances.empty())
                options.instances.back().settings.push_back(args[++i]);
            else if (args[i] == "--block" && i + 1 < args.size())
            {
                if (!parseBlock(args[++i], options.blockSize))
                    return 1;
            }
            else if (args[i] == "--offline")
                options.realTime = false;
            else if (args[i] == "--stream" && i + 1 < args.size())
            {
                char* end = nullptr;
                const long port = std::strtol(args[++i].c_str(), &end, 10);
                if (!end || *end || port < 1024 || port > 65534)
                {
                    err << "vhost: bad stream port \"" << args[i] << "\"\n";
                    return 1;
                }
                options.streamPort = int(port);
            }
            else
            {
                err << "vhost: unknown option \"" << args[i] << "\"\n" << usage;
                return 1;
            }
        }
        return RunSession(options, out, err);
    }
    if (command == "bench")
    {
        if (!need(2))
            return 1;
        const int count = args.size() > 2 ? std::atoi(args[2].c_str()) : 8;
        const double seconds = args.size() > 3 ? std::atof(args[3].c_str()) : 10.0;
        if (count < 1 || count > 256 || !(seconds > 0.0 && seconds <= 3600.0))
        {
            err << "vhost: bad bench arguments\n";
            return 1;
        }
        return RunBench(args[1], count, seconds, out, err);
    }
    if (command == "demo")
    {
        if (!need(2))
            return 1;
        const double seconds = args.size() > 2 ? std::atof(args[2].c_str()) : 6.0;
        std::string error;
        if (!(seconds > 0.0 && seconds <= 600.0) || !WriteDemoMaterial(args[1], seconds, error))
        {
            err << "vhost: " << (error.empty() ? "bad demo length" : error) << "\n";
            return 1;
        }
        out << "demo material written to " << args[1] << "\n";
        return 0;
    }
    err << "vhost: unknown command \"" << command << "\"\n" << usage;
    return 1;
}

} // namespace VHost
