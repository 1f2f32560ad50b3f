/*
 * Builds the parameter descriptions the LFO effects share and works out the LFO frequency in Hz.
 * The descriptions keep user units such as percent and decibels; the effect template converts
 * values when it stores them in a set, then calls Frequency whenever it updates its LFOs.
 */
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"

#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters::LFOEffectParams
{

using DataModel::Objects::CParamInfo;

CParamInfo MakeRateParam(double max, double defaultValue, const char* comment)
{
    namespace Library = Math::FunctionsLibrary;
    // The two functions must stay inverses of each other, or a position turned into a value and
    // back would move the control.
    return MakeFormattedParam(ContinuousParam, "Rate", "Hz", 0.0, max, defaultValue, "%.2f", comment,
                              new DataModel::Objects::CFunctionPositionMapper(
                                  ContinuousParam, 0.0, max, new Math::TFunction<&Library::NormExp2>,
                                  new Math::TFunction<&Library::NormLog2>));
}

CParamInfo MakeSyncRateParam(const char* name, double defaultValue)
{
    // The mapper gets its ends reversed, last index first: with 24 rates the control runs from 23
    // down to 0.
    return CParamInfo(IntegerParam, 0, Algorithm::LFOSyncRatesCount - 1, defaultValue, name, "", "",
                      new DataModel::Objects::CEnumToText(Algorithm::LFOSyncRateNames, 0, false),
                      new DataModel::Objects::CLinearPositionMapper(IntegerParam, Algorithm::LFOSyncRatesCount - 1, 0));
}

CParamInfo MakeSwitchParam(const char* name)
{
    return CParamInfo(TwoStateParam, 0, 1, 0, name, "", "", new DataModel::Objects::CEnumToText("Off;On", 0, false));
}

CParamInfo MakePercentParam(const char* name, double defaultValue, const char* comment)
{
    return MakeFormattedParam(ContinuousParam, name, "%", 0.0, 100.0, defaultValue, "%.0f", comment);
}

CParamInfo MakeGainParam(bool locked)
{
    // Only a locked parameter gets a metadata object of its own.
    CParamInfo info = MakeFormattedParam(ContinuousParam, "Gain", "dB", -20.0, 20.0, 0.0, "%+.1f", "");
    if (locked)
    {
        auto* metadata = new DataModel::Objects::CMTSharedMetadata();
        metadata->AddLockedAttribute();
        info.TakeMetadata(metadata, 1);
    }
    return info;
}

const CBaseCoreDSPFilter::ParamInfoCollection& OutputInfos()
{
    // Built once; each effect copies entry 0 into its own output descriptions.
    static const CBaseCoreDSPFilter::ParamInfoCollection infos = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(ContinuousParam, 0, 100, 0, "LFO", "%"));
        return collection;
    }();
    return infos;
}

double Frequency(double rate, double sync, double syncRate, double beatRate)
{
    // The threshold picks one source even for a value between the two states: 0.4 uses the free
    // rate, 0.6 the tempo-locked one, and exactly 0.5 counts as free.
    return sync > 0.5 ? Algorithm::InterpolatedSyncRate(syncRate) * beatRate : rate;
}

} // namespace Velmo::Audio::DSP::Filters::LFOEffectParams
