// Feeds arbitrary bytes to the FXP/FXB reader, as preset files reach it. The effect is an
// in-process fake with 4 parameters and 3 programs that checks every call the reader makes:
// indexes in range, names terminated within the interface's limits, chunks readable to
// their last byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Velmo/Audio/PluginHost/VST2/VSTPresetFile.h"

using namespace Velmo::Platform::VST2;

namespace
{

constexpr int ParamsCount = 4;
constexpr int ProgramsCount = 3;
float params[ParamsCount];
int program = 0;
volatile unsigned char sink;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

VstIntPtr Dispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    switch (opcode)
    {
    case effGetProgram:
        return program;
    case effSetProgram:
        if (value >= 0 && value < ProgramsCount)
            program = int(value);
        return 0;
    case effSetProgramName:
        Check(ptr != nullptr && std::strlen(static_cast<const char*>(ptr)) <= 28);
        return 0;
    case effSetChunk:
    {
        Check(index == 0 || index == 1);
        Check(value >= 0);
        const auto* bytes = static_cast<const unsigned char*>(ptr);
        // Reads every byte, so that the sanitizer sees a chunk running past the data.
        for (VstIntPtr i = 0; i < value; ++i)
            sink = bytes[i];
        return 1;
    }
    default:
        return 0;
    }
}

void SetParameter(AEffect*, VstInt32 index, float value)
{
    Check(index >= 0 && index < ParamsCount);
    params[index] = value;
}

float GetParameter(AEffect*, VstInt32 index)
{
    Check(index >= 0 && index < ParamsCount);
    return params[index];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatcher;
    effect.setParameter = SetParameter;
    effect.getParameter = GetParameter;
    effect.numParams = ParamsCount;
    effect.numPrograms = ProgramsCount;
    program = 0;
    // An exact-size copy, so that any read past the end is caught.
    auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    Velmo::Audio::VSTHost::CVSTPresetFile::Parse(&effect, copy, size);
    std::free(copy);
    return 0;
}
