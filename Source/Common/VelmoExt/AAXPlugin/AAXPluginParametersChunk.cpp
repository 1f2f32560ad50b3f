// The instance's own state chunk 'ornd': 56 bytes of header, the plug-in state as compact
// XML text under the root "Preset", its NUL and 4 spare bytes (size = text length + 61).

#include <cstring>
#include <thread>

#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace VelmoExt::AAXPlugin
{

namespace
{
constexpr int32_t HeaderSize = int32_t(sizeof(AAX_SPlugInChunkHeader));
// Header, NUL and the spare bytes around the text.
constexpr int32_t Overhead = HeaderSize + 5;
// The largest state text accepted in a chunk.
constexpr int32_t MaxTextLength = 256 * 1024 * 1024;
} // namespace

bool CAAXPluginParameters::WriteStateText(std::string& text) const
{
    Velmo::Serialization::CXmlDataObject document("Preset", Velmo::Serialization::CXmlBaseDataObject::ModeAttributes);
    if (!internals->WriteHostState(document))
        return false;
    char* printed = nullptr;
    if (!document.ToString(&printed) || !printed)
        return false;
    text = printed;
    delete[] printed;
    return text.size() < size_t(MaxTextLength);
}

AAX_Result CAAXPluginParameters::GetNumberOfChunks(int32_t* count) const
{
    const AAX_Result result = AAX_CEffectParameters::GetNumberOfChunks(count);
    if (count)
        *count += 1;
    return result;
}

AAX_Result CAAXPluginParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const
{
    int32_t baseCount = 0;
    AAX_CEffectParameters::GetNumberOfChunks(&baseCount);
    if (index == baseCount && chunkId)
    {
        *chunkId = chunkID;
        return AAX_SUCCESS;
    }
    return AAX_CEffectParameters::GetChunkIDFromIndex(index, chunkId);
}

AAX_Result CAAXPluginParameters::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size)
{
    if (chunkId != chunkID)
        return AAX_CEffectParameters::GetChunkSize(chunkId, size);
    if (!size)
        return AAX_ERROR_NULL_OBJECT;
    *size = 0;
    {
        std::lock_guard<std::mutex> lock(chunkLock);
        chunkText.clear();
    }
    std::string text;
    if (!WriteStateText(text))
        return AAX_SUCCESS;
    std::lock_guard<std::mutex> lock(chunkLock);
    chunkText = text;
    *size = uint32_t(text.size()) + uint32_t(Overhead);
    return AAX_SUCCESS;
}

AAX_Result CAAXPluginParameters::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk)
{
    if (chunkId != chunkID)
        return AAX_CEffectParameters::GetChunk(chunkId, chunk);
    if (!chunk)
        return AAX_ERROR_NULL_OBJECT;
    std::lock_guard<std::mutex> lock(chunkLock);
    // Only a text whose size the host was told is written; without a size request (or after
    // the text was used up) the chunk carries an empty text.
    chunk->fSize = int32_t(chunkText.size()) + Overhead;
    std::memcpy(chunk->fData, chunkText.c_str(), chunkText.size() + 1);
    std::memset(chunk->fName, 0, sizeof(chunk->fName));
    std::strncpy(reinterpret_cast<char*>(chunk->fName), ChunkName, sizeof(chunk->fName) - 1);
    chunkText.clear();
    return AAX_SUCCESS;
}

AAX_Result CAAXPluginParameters::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
    if (chunkId != chunkID || !chunk)
        return AAX_SUCCESS;
    if (!invokerRebound)
    {
        Velmo::Audio::Plugin::CAudioPluginConfigurationBlock options;
        InitPluginOptions(options);
        if (options.hostOption6)
        {
            invokerRebound = true;
            // Only on the thread the host initialised the instance on: a restore from a
            // worker thread must not take the main-thread invoker away from the main thread.
            if (Velmo::GUI::CMainThreadInvoker* invoker = internals->GetMainThreadInvoker())
                if (std::this_thread::get_id() == hostMainThread)
                    invoker->AttachToCurrentThread();
        }
    }
    const int32_t size = chunk->fSize;
    if (size - 60 <= 0 || size - Overhead > MaxTextLength)
        return AAX_SUCCESS;
    // Never past the announced size: the text ends at its NUL or at the chunk's end.
    const size_t room = size_t(size - HeaderSize);
    const size_t length = strnlen(chunk->fData, room);
    Velmo::Serialization::CXmlDataObject document("Preset", Velmo::Serialization::CXmlBaseDataObject::ModeAttributes);
    if (!document.Parse(chunk->fData, length))
        return AAX_SUCCESS;
    if (internals->ReadHostState(document))
        RefreshParameterNames();
    return AAX_SUCCESS;
}

AAX_Result CAAXPluginParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const
{
    const AAX_Result result = AAX_CEffectParameters::CompareActiveChunk(chunk, isEqual);
    if (!isEqual || !*isEqual || !chunk || chunk->fChunkID != chunkID)
        return result;
    *isEqual = false;
    const int32_t size = chunk->fSize;
    if (size - 60 <= 0 || size - Overhead > MaxTextLength)
        return AAX_SUCCESS;
    std::string text;
    if (!WriteStateText(text))
        return AAX_SUCCESS;
    const size_t length = size_t(size - Overhead);
    if (chunk->fData[length] == 0)
        *isEqual = text.size() == length && std::memcmp(text.c_str(), chunk->fData, length) == 0;
    return AAX_SUCCESS;
}

} // namespace VelmoExt::AAXPlugin
