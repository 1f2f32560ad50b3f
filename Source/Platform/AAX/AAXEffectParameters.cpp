/*
 * Holds an instance's parameters and converts their values to a text chunk and back. A host update
 * and a value restored by SetChunk take the same path, UpdateParameterNormalizedValue, which sets
 * the parameter and then posts its real value if a packet is registered. ControlsText is the
 * single source for the chunk's size, content and comparison, so these agree as long as no value
 * changes in between. Posting fails until Initialize has stored a controller.
 */
#include "Platform/AAX/AAXEffectParameters.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
constexpr size_t HeaderSize = sizeof(AAX_SPlugInChunkHeader);

locale_t CLocale()
{
    // Created on first use and kept, so numbers are written and read with a decimal point whatever
    // locale the host has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}
} // namespace

AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* newController, AAX_ITransport* newTransport,
                                             AAX_IAutomationDelegate* newAutomation)
{
    controller = newController;
    transport = newTransport;
    automation = newAutomation;
    // EffectInit can already use the stored services. Delegates are handed out after it so that
    // parameters added there get one too, even when it returns an error.
    const AAX_Result result = EffectInit();
    for (auto& parameter : parameters)
        parameter->SetAutomationDelegate(automation);
    return result;
}

void AAX_CEffectParameters::AddParameter(AAX_IParameter* parameter)
{
    // Null is dropped here because the loops over the list dereference its entries unchecked.
    if (parameter)
        parameters.emplace_back(parameter);
}

AAX_IParameter* AAX_CEffectParameters::GetParameter(int32_t index) const
{
    if (index < 0 || size_t(index) >= parameters.size())
        return nullptr;
    return parameters[size_t(index)].get();
}

AAX_IParameter* AAX_CEffectParameters::FindParameter(const char* identifier) const
{
    if (!identifier)
        return nullptr;
    // With duplicate identifiers the parameter added first wins.
    for (const auto& parameter : parameters)
        if (std::strcmp(parameter->Identifier(), identifier) == 0)
            return parameter.get();
    return nullptr;
}

void AAX_CEffectParameters::RegisterPacket(const char* identifier, AAX_CFieldIndex field,
                                           double (*realValue)(AAX_IParameter&))
{
    // Registering an identifier again replaces its packet, so a parameter feeds at most one field.
    packets[identifier] = Packet{field, realValue};
}

AAX_Result AAX_CEffectParameters::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) const
{
    return controller ? controller->PostPacket(field, data, size) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* identifier, double normalized)
{
    AAX_IParameter* parameter = FindParameter(identifier);
    if (!parameter)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // The parameter is set first because realValue reads the new value back from it.
    parameter->UpdateNormalizedValue(normalized);
    const auto packet = packets.find(identifier);
    if (packet != packets.end())
    {
        const float value = float(packet->second.realValue(*parameter));
        PostPacket(packet->second.field, &value, sizeof(value));
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* count) const
{
    // Parameter updates in this class leave the count alone; it moves only through CountChange.
    if (!count)
        return AAX_ERROR_NULL_OBJECT;
    *count = changes;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const
{
    if (!count)
        return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const
{
    if (!chunkId || index != 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    *chunkId = ControlsChunkID;
    return AAX_SUCCESS;
}

// One line per saved parameter: identifier, a tab, the normalised value.
std::string AAX_CEffectParameters::ControlsText() const
{
    std::string text;
    for (const auto& parameter : parameters)
    {
        if (filteredIds.count(parameter->Identifier()))
            continue;
        char number[40];
        // uselocale affects the calling thread only, and the previous locale is put back right
        // after. With a decimal comma, "0,5" would be read back as 0.
        const locale_t old = uselocale(CLocale());
        // Seventeen significant digits bring a double back exactly; 0.1 is written as
        // 0.10000000000000001.
        std::snprintf(number, sizeof(number), "%.17g", parameter->GetNormalizedValue());
        uselocale(old);
        text += parameter->Identifier();
        text += '\t';
        text += number;
        text += '\n';
    }
    return text;
}

// The size covers header, text and closing zero byte: a lone parameter "gain" at 0.5 gives 9
// characters, so the header plus 10.
AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size)
{
    if (!size || chunkId != ControlsChunkID)
        return AAX_ERROR_INVALID_ARGUMENT;
    *size = uint32_t(HeaderSize + ControlsText().size() + 1);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk)
{
    if (!chunk || chunkId != ControlsChunkID)
        return AAX_ERROR_INVALID_ARGUMENT;
    const std::string text = ControlsText();
    chunk->fSize = int32_t(HeaderSize + text.size() + 1);
    chunk->fChunkID = ControlsChunkID;
    // The caller must provide the room GetChunkSize reported, as no capacity is passed in.
    std::memcpy(chunk->fData, text.c_str(), text.size() + 1);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
    // A size above the header's keeps the subtraction below from wrapping around.
    if (!chunk || chunkId != ControlsChunkID || chunk->fSize <= int32_t(HeaderSize))
        return AAX_ERROR_INVALID_ARGUMENT;
    // Only the bytes the chunk announces are read.
    const std::string text(chunk->fData, strnlen(chunk->fData, size_t(chunk->fSize) - HeaderSize));
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string id = line.substr(0, tab);
        const double value = strtod_l(line.c_str() + tab + 1, nullptr, CLocale());
        // The range test also rejects NaN. Identifiers unknown to this instance are skipped
        // because the update's error is ignored, and parameters absent from the chunk keep their
        // values.
        if (value >= 0.0 && value <= 1.0 && !filteredIds.count(id))
            UpdateParameterNormalizedValue(id.c_str(), value);
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const
{
    if (!chunk || !isEqual)
        return AAX_ERROR_NULL_OBJECT;
    // Chunks of other owners are not the base's to judge.
    if (chunk->fChunkID != ControlsChunkID)
    {
        *isEqual = true;
        return AAX_SUCCESS;
    }
    // Equality is byte for byte, and sizes are compared first so that memcmp stays within what the
    // chunk announces.
    const std::string text = ControlsText();
    *isEqual = chunk->fSize == int32_t(HeaderSize + text.size() + 1) &&
               std::memcmp(chunk->fData, text.c_str(), text.size() + 1) == 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const
{
    if (sizeOut)
        *sizeOut = 0;
    return AAX_SUCCESS;
}
