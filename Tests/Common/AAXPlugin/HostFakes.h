#pragma once

// A host side for in-process tests: an automation delegate and a controller that record
// what the module asks for.

#include <cstring>
#include <string>
#include <vector>

#include "Platform/AAX/AAXInterfaces.h"

namespace AAXTests
{

// The parameter that sets the level of the signal through the product's core, in dB: the
// stand-in gain's "Gain", or the mixer's first input strip trim.
inline const char* LevelParameterId(const AAX_IEffectParameters& parameters)
{
    return parameters.FindParameter("Gain") ? "Gain" : "IN1 Trim";
}

class CRecordingAutomation : public AAX_IAutomationDelegate
{
public:
    AAX_Result Touch(const char*) override
    {
        ++touches;
        return AAX_SUCCESS;
    }
    AAX_Result Release(const char*) override
    {
        ++releases;
        return AAX_SUCCESS;
    }
    AAX_Result PostSetValueRequest(const char* id, double normalized) override
    {
        requests.emplace_back(id, normalized);
        return AAX_SUCCESS;
    }
    AAX_Result PostCurrentValue(const char*, double) override
    {
        ++currentValues;
        return AAX_SUCCESS;
    }
    int touches = 0;
    int releases = 0;
    int currentValues = 0;
    std::vector<std::pair<std::string, double>> requests;
};

class CRecordingController : public AAX_IController
{
public:
    AAX_Result GetSampleRate(float* rate) const override
    {
        *rate = 48000.0f;
        return AAX_SUCCESS;
    }
    AAX_Result GetInputStemFormat(AAX_EStemFormat* stem) const override
    {
        *stem = AAX_MakeStemFormat(1, inputs);
        return AAX_SUCCESS;
    }
    AAX_Result GetOutputStemFormat(AAX_EStemFormat* stem) const override
    {
        *stem = AAX_MakeStemFormat(1, outputs);
        return AAX_SUCCESS;
    }
    AAX_Result SetSignalLatency(int32_t samples) override
    {
        latency = samples;
        return AAX_SUCCESS;
    }
    AAX_Result SendNotification(AAX_CTypeID type, const void*, uint32_t) override
    {
        notifications.push_back(type);
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override
    {
        if (field < 0 || field >= AAX_FieldCount || size > 8)
            return AAX_ERROR_INVALID_ARGUMENT;
        std::memcpy(storage[field], data, size);
        fields[field] = storage[field];
        return AAX_SUCCESS;
    }
    int inputs = 2;
    int outputs = 2;
    int latency = -1;
    std::vector<AAX_CTypeID> notifications;
    void* fields[AAX_FieldCount] = {};
    alignas(8) unsigned char storage[AAX_FieldCount][8] = {};
};

} // namespace AAXTests
