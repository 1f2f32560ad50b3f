#include "Common/VelmoExt/AAXPlugin/AAXPluginParamAdapter.h"

#include <cmath>
#include <string>

#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"

namespace VelmoExt::AAXPlugin
{

namespace
{
double Quantise(double normalized)
{
    const double v = normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized);
    return std::floor(v * 4294967295.0 - 2147483648.0 + 0.5);
}
} // namespace

CAAXPluginParamAdapter::CAAXPluginParamAdapter() = default;

void CAAXPluginParamAdapter::Init(const Velmo::DataModel::Objects::IConstParamInfo& parameter, const char* prefix)
{
    info = Velmo::DataModel::Objects::CParamInfo(parameter);
    CMTCaptureParam::SetRawValue(info.GetDefault());
    std::string text = prefix ? prefix : "";
    if (const char* name = info.GetName())
        text += name;
    identifier = text.c_str();
}

void CAAXPluginParamAdapter::SetValue(double x)
{
    if (!aaxParameter || x == GetValue())
        return;
    // Stored (and announced) before the host hears of it: the host's echo then finds the
    // value already current and fires nothing.
    CMTCaptureParam::SetRawValue(x);
    aaxParameter->SetValue(x);
}

void CAAXPluginParamAdapter::SetOutputValue(double x)
{
    if (!aaxParameter || x == GetValue())
        return;
    // Stored first: the quiet update comes back through OnHostValue, which must find x current
    // instead of storing (and announcing) the value after its round trip through the taper.
    CMTCaptureParam::SetRawValue(x);
    aaxParameter->UpdateNormalizedValueQuietly(aaxParameter->GetTaperDelegate().RealToNormalized(x));
}

void CAAXPluginParamAdapter::OnHostValue(double normalized)
{
    if (!aaxParameter)
        return;
    const auto& taper = aaxParameter->GetTaperDelegate();
    const double value = GetValue();
    const double current = taper.RealToNormalized(value);
    const double real = taper.NormalizedToReal(normalized);
    if (normalized != current && Quantise(normalized) != Quantise(current) && real != value)
        CMTCaptureParam::SetRawValue(real);
}

void CAAXPluginParamAdapter::BeginCapture()
{
    if (IsCapturing() || !aaxParameter)
        return;
    aaxParameter->Touch();
    CMTCaptureParam::BeginCapture();
}

void CAAXPluginParamAdapter::EndCapture()
{
    if (!IsCapturing() || !aaxParameter)
        return;
    aaxParameter->Release();
    CMTCaptureParam::EndCapture();
}

} // namespace VelmoExt::AAXPlugin
