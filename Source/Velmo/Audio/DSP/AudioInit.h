#pragma once

namespace Velmo::Audio::DSP
{

// The audio set-up handed to objects that run audio of their own (hosted plug-in values):
// sample rate, block size, and the channel and bus counts they are connected with. Plain
// copyable record; the defaults are its neutral value.
struct CAudioInitRecord
{
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    // -1: no count requested.
    int inputsCount = -1;
    int outputsCount = -1;
    // Passed on to the choice of the I/O configuration.
    int inputBusesCount = 0;
    int outputBusesCount = 0;

    bool operator==(const CAudioInitRecord& other) const = default;
};

// Implemented by objects that are told the audio set-up they run in.
class IAudioInit
{
public:
    static constexpr char InterfaceId[] = "{8A9E5CCD-CA2F-4624-9AB6-BFC70768FEBE}";
    static constexpr char InterfaceName[] = "IAudioInit";

    virtual void Init(const CAudioInitRecord& record) = 0;
    virtual ~IAudioInit() = default;
};

} // namespace Velmo::Audio::DSP
