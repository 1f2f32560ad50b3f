#pragma once

// The module-side base of an instance's parameters object: the parameter manager (owns the
// parameters, in creation order), a packet dispatcher that posts a parameter's real value
// into a context field whenever the host sets it, the host services, the change counter, the
// identifiers left out of the base's own chunk, and that chunk ('elck': the normalised values
// of the remaining parameters). Host calls come on the host's main thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/AAX/AAXInterfaces.h"

class AAX_CEffectParameters : public AAX_IEffectParameters
{
public:
    static constexpr AAX_CTypeID ControlsChunkID = AAX_FourCC("elck");

    AAX_CEffectParameters() = default;
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;
    ~AAX_CEffectParameters() override;

    AAX_Result Initialize(AAX_IController* controller, AAX_ITransport* transport,
                          AAX_IAutomationDelegate* automation) override;
    AAX_Result Uninitialize() override { return AAX_SUCCESS; }
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override { return AAX_SUCCESS; }
    int32_t GetNumberOfParameters() const override { return int32_t(parameters.size()); }
    AAX_IParameter* GetParameter(int32_t index) const override;
    AAX_IParameter* FindParameter(const char* identifier) const override;
    AAX_Result UpdateParameterNormalizedValue(const char* identifier, double normalized) override;
    AAX_Result GetNumberOfChanges(int32_t* changes) const override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;
    AAX_Result GetCurveData(AAX_CTypeID curveType, const float* values, uint32_t count,
                            float* results) const override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const override;

protected:
    // Runs at the end of Initialize.
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
    // Takes ownership.
    void AddParameter(AAX_IParameter* parameter);
    // The parameter's value is not part of the base's own chunk.
    void FilterParameterIDOnSave(const char* identifier) { filteredIds.insert(identifier); }
    // After each host update of `identifier`, its real value is posted as a 4-byte float
    // into `field` (through `realValue`, which reads the parameter's real value).
    void RegisterPacket(const char* identifier, AAX_CFieldIndex field, double (*realValue)(AAX_IParameter&));
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) const;
    void CountChange() { ++changes; }
    AAX_IController* Controller() const { return controller; }
    AAX_ITransport* Transport() const { return transport; }

private:
    std::string ControlsText() const;

    std::vector<std::unique_ptr<AAX_IParameter>> parameters;
    std::set<std::string> filteredIds;
    struct Packet
    {
        AAX_CFieldIndex field;
        double (*realValue)(AAX_IParameter&);
    };
    std::map<std::string, Packet> packets;
    AAX_IController* controller = nullptr;
    AAX_ITransport* transport = nullptr;
    AAX_IAutomationDelegate* automation = nullptr;
    int32_t changes = 0;
};
