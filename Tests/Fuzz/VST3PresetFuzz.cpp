// Feeds arbitrary bytes to the ".vstpreset" reader, as preset files reach it. The plug-in is
// an in-process fake of class 0123456789ABCDEF0123456789ABCDEF with a separate controller;
// both read every byte of each state stream they are given, so that a chunk reaching past the
// file is caught, and check that the stream's size is the size the chunk list announced
// (within the file).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Velmo/Audio/PluginHost/VST3/VST3PresetFile.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

std::size_t fileSize = 0;
volatile unsigned char sink;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads the stream to its end and checks that it held no more than the file.
tresult ReadAll(IBStream* stream)
{
    Check(stream != nullptr);
    int64 end = -1;
    Check(stream->seek(0, IBStream::kIBSeekEnd, &end) == kResultOk);
    Check(end >= 0 && std::size_t(end) <= fileSize);
    int64 start = -1;
    Check(stream->seek(0, IBStream::kIBSeekSet, &start) == kResultOk && start == 0);
    unsigned char buffer[256];
    int64 total = 0;
    for (;;)
    {
        int32 read = 0;
        Check(stream->read(buffer, int32(sizeof buffer), &read) == kResultOk);
        if (read <= 0)
            break;
        for (int32 i = 0; i < read; ++i)
            sink = buffer[i];
        total += read;
    }
    Check(total == end);
    // Short states are refused, as a plug-in refuses a state it cannot read.
    return total >= 4 ? kResultOk : kResultFalse;
}

class CFakeComponent : public IComponent
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(int32) override { return kResultOk; }
    int32 getBusCount(MediaType, BusDirection) override { return 0; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kInvalidArgument; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* state) override { return ReadAll(state); }
    tresult getState(IBStream*) override { return kResultOk; }
};

class CFakeController : public IEditController
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream* state) override { return ReadAll(state); }
    tresult setState(IBStream* state) override { return ReadAll(state); }
    tresult getState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return 0; }
    tresult getParameterInfo(int32, ParameterInfo&) override { return kInvalidArgument; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue getParamNormalized(ParamID) override { return 0.0; }
    tresult setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FUID classId(MakeTUID("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    static CFakeComponent component;
    static CFakeController controller;
    fileSize = size;
    // An exact-size copy, so that any read past the end is caught.
    auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    std::string why;
    Velmo::Audio::VST3Host::CVST3PresetFile::SLayout layout;
    if (Velmo::Audio::VST3Host::CVST3PresetFile::ParseLayout(copy, size, layout, why))
    {
        Check(!layout.chunks.empty() && layout.chunks.size() <= 128);
        for (const auto& chunk : layout.chunks)
            Check(chunk.offset <= size && chunk.size <= size - chunk.offset);
    }
    Velmo::Audio::VST3Host::CVST3PresetFile::Apply(classId, &component, &controller, copy, size, why);
    std::free(copy);
    return 0;
}
