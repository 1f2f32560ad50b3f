#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"

namespace Velmo::DataModel::Objects
{

// The plain param model object: a double limited to its descriptor's range.
// One thread at a time, no lock. Starts with an empty descriptor (type 2,
// range 0 to 0, default 0) holding 0; the creator configures the descriptor
// and then stores the starting value with SetValue.
class CCaptureParam : public TCaptureObject<IConstParamInfo, CParamInfo, Core::CEventProvider>
{
public:
    CCaptureParam();

    // The converter's text of the value, then a blank and the unit when the
    // unit is not empty.
    char* GetValueAsText() const override;
    // Reads the text with the descriptor's converter, limits it to the range
    // (whatever clampToRange says) and stores it with SetValue. Text the
    // converter refuses is ignored.
    void SetValueFromText(const char* text) override;

    // The param text of `value` under `info` (a new text, delete[]).
    static char* ValueAsText(const IConstParamInfo& info, double value);
    // The number that `text` stands for under `info`, limited to its range;
    // false, leaving `value` alone, when the converter refuses the text.
    static bool ValueFromText(const IConstParamInfo& info, const char* text, double& value);
    // `x` limited to [min, max]; max whenever min is greater than max. A NaN
    // comes back as NaN, which no param store accepts as a change.
    static double ClampToRange(const IConstParamInfo& info, double x);

    // When true, every SetValue is limited to the descriptor's range. Switch
    // it off to accept numbers outside the range.
    bool clampToRange = true;

protected:
    // Clamps when clampToRange is on. A NaN is never stored while clamping:
    // the param keeps its value, so a glitch in automation data cannot make
    // it jump to either end of its range.
    void DoSetValue(double x) override;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstParamInfo,
                                                       Velmo::DataModel::Objects::CParamInfo,
                                                       Velmo::Core::CEventProvider>;
