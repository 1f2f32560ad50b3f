/*
 * Presents the effect's parameters as objects with a value, a text form and edit notifications.
 * Each parameter reads and writes the effect directly and reports its own changes through the host
 * callback, with the opcodes a plug-in would use. Its descriptor converts between text and values,
 * through the extended vendor calls when they are enabled and answered, otherwise as percent. The
 * collection creates one object for each index at construction and finds them by index.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTHostParamsAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Velmo/Audio/PluginHost/VST2/VSTText.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/StringFunctions.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

namespace
{

constexpr std::size_t TextBufferSize = 256;

char* NewText(const std::string& text)
{
    // The array comes from new[] and belongs to the caller; the extra byte carries the terminating
    // zero.
    char* result = new char[text.size() + 1];
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

// Whole percent without the sign: 0.256 gives "26".
std::string Percent(double value)
{
    char buffer[64];
    CoreUtilities::CScopedCLocale locale;
    std::snprintf(buffer, sizeof buffer, "%.0f", value * 100.0);
    return buffer;
}

// The whole text as a number in the C locale (surrounding spaces allowed).
bool ParseNumber(const char* text, double& out)
{
    if (!text)
        return false;
    while (*text == ' ')
        ++text;
    double value = 0.0;
    const int used = CoreUtilities::ParseDouble(text, value);
    if (used <= 0)
        return false;
    // Only spaces may follow the number, so " 50 " is accepted and "50%" is not.
    for (const char* rest = text + used; *rest; ++rest)
        if (*rest != ' ')
            return false;
    out = value;
    return true;
}

} // namespace

// ----- descriptor -----

CVSTHostParamAdapter::CVSTParamInfoAdapter::CVSTParamInfoAdapter(const CVSTHostParamAdapter& param) : param(param) {}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::Refresh()
{
    AEffect* effect = param.effect;
    char buffer[TextBufferSize] = {};
    effect->dispatcher(effect, effGetParamName, param.index, 0, buffer, 0.f);
    name = PluginText(buffer, sizeof buffer);
    // Cleared between calls, so an effect that writes no label yields an empty unit and not the
    // name left over from the call before.
    std::memset(buffer, 0, sizeof buffer);
    effect->dispatcher(effect, effGetParamLabel, param.index, 0, buffer, 0.f);
    unit = PluginText(buffer, sizeof buffer);
    if (cockos)
    {
        std::memset(buffer, 0, sizeof buffer);
        // In the extended form the wanted opcode travels in index and the parameter index in
        // value. The answer counts only when the result is above 0xBEEE and there is text, so a
        // plain 0 or 1 from an effect that does not know the call is not mistaken for support.
        const VstIntPtr result = effect->dispatcher(effect, effVendorSpecific, effGetParamDisplay, param.index, buffer, 0.f);
        buffer[sizeof buffer - 1] = 0;
        if (result > 0xBEEE && buffer[0])
        {
            percentMode = false;
            infoChanged.Notify();
            return;
        }
    }
    // Replaces the effect's own label, because ValueToText then falls back to percent figures.
    unit.assign(1, '%');
    infoChanged.Notify();
}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::ValueToText(double value, char** text) const
{
    AEffect* effect = param.effect;
    if (!effect)
    {
        *text = nullptr;
        return;
    }
    if (cockos)
    {
        char buffer[TextBufferSize] = {};
        // The value goes along in the last argument, so the text for any value can be had without
        // changing the parameter.
        const VstIntPtr result =
            effect->dispatcher(effect, effVendorSpecific, effGetParamDisplay, param.index, buffer, float(value));
        buffer[sizeof buffer - 1] = 0;
        if (result > 0xBEEE && buffer[0])
        {
            *text = NewText(PluginText(buffer, sizeof buffer));
            return;
        }
    }
    *text = NewText(Percent(value));
}

bool CVSTHostParamAdapter::CVSTParamInfoAdapter::TextToValue(const char* text, double* value) const
{
    AEffect* effect = param.effect;
    if (effect && text && cockos)
    {
        char buffer[TextBufferSize] = {};
        // Copied because the effect writes its answer over the typed text. That answer is parsed
        // as the value itself, without the percent scaling used further down.
        std::strncpy(buffer, text, sizeof buffer - 1);
        const VstIntPtr result =
            effect->dispatcher(effect, effVendorSpecific, effString2Parameter, param.index, buffer, 0.f);
        buffer[sizeof buffer - 1] = 0;
        if (result > 0xBEEE && buffer[0])
        {
            double parsed = 0.0;
            CoreUtilities::ParseDouble(buffer, parsed);
            *value = parsed;
            return true;
        }
    }
    if (!percentMode)
        return false;
    // Typed text counts as percent: "50" gives 0.5. No range is applied here, so "150" gives 1.5.
    double parsed = 0.0;
    if (!ParseNumber(text, parsed))
        return false;
    *value = parsed * 0.01;
    return true;
}

DataModel::Objects::IParamValueToText* CVSTHostParamAdapter::CVSTParamInfoAdapter::Clone() const
{
    auto* copy = new CVSTParamInfoAdapter(param);
    // Set before Refresh, which picks the unit and the percent mode by it. The copy refers to the
    // same parameter and must not outlive it.
    copy->cockos = cockos;
    copy->Refresh();
    return copy;
}

// ----- one parameter -----

CVSTHostParamAdapter::CVSTHostParamAdapter(AEffect* effect, int index, audioMasterCallback host)
    : effect(effect), index(index), host(host), info(*this)
{
    // Kept apart from the descriptor's unit, which Refresh may replace with a percent sign;
    // GetValueAsText needs the effect's own label.
    char buffer[TextBufferSize] = {};
    effect->dispatcher(effect, effGetParamLabel, index, 0, buffer, 0.f);
    label = PluginText(buffer, sizeof buffer);
    info.Refresh();
}

double CVSTHostParamAdapter::GetValue() const { return effect->getParameter(effect, index); }

void CVSTHostParamAdapter::SetValue(double value)
{
    // Compared as float, the type the effect returns: the double 0.1 never equals 0.1f, so an
    // unchanged value would look new. An equal value is neither set nor reported, which also stops
    // listeners that write back what they were told.
    const float f = float(value);
    if (effect->getParameter(effect, index) == f)
        return;
    effect->setParameter(effect, index, f);
    host(effect, audioMasterAutomate, index, 0, nullptr, f);
}

void CVSTHostParamAdapter::BeginCapture()
{
    // A flag and not a count: a second BeginCapture sends nothing, and the first EndCapture ends
    // the edit.
    if (captured.exchange(true))
        return;
    host(effect, audioMasterBeginEdit, index, 0, nullptr, 0.f);
}

void CVSTHostParamAdapter::EndCapture()
{
    if (!captured.exchange(false))
        return;
    host(effect, audioMasterEndEdit, index, 0, nullptr, 0.f);
}

void CVSTHostParamAdapter::NotifyBeginEdit()
{
    // An edit begun by the plug-in sets the same flag, so a BeginCapture during it sends no second
    // begin.
    captured = true;
    captureBegin.Notify();
}

void CVSTHostParamAdapter::NotifyEndEdit()
{
    captured = false;
    captureEnd.Notify();
}

char* CVSTHostParamAdapter::GetValueAsText() const
{
    char buffer[TextBufferSize + 1] = {};
    effect->dispatcher(effect, effGetParamDisplay, index, 0, buffer, 0.f);
    buffer[TextBufferSize] = 0;
    std::string text = TextFromBuffer(buffer, sizeof buffer);
    if (!text.empty())
    {
        if (!label.empty())
            text += " " + label;
    }
    else
    {
        // An effect that gives no display text gets the percent figure alone, without the label:
        // 0.5 reads "50".
        text = Percent(GetValue());
    }
    return NewText(MakeValidUTF8(text));
}

bool CVSTHostParamAdapter::SetValueFromTextChecked(const char* text)
{
    if (!text)
        return false;
    // The plug-in may write into the buffer; it gets a copy of its own.
    char buffer[TextBufferSize] = {};
    std::strncpy(buffer, text, sizeof buffer - 1);
    // A nonzero result means the effect took the text itself, so SetValue is skipped and nothing
    // is reported from here.
    if (effect->dispatcher(effect, effString2Parameter, index, 0, buffer, 0.f) != 0)
        return true;
    double parsed = 0.0;
    if (!ParseNumber(text, parsed))
        return false;
    // "50" becomes 0.5; "150" becomes 1.5 and is then limited to the maximum. Going through
    // SetValue also reports the change.
    SetValue(std::clamp(parsed * 0.01, info.GetMin(), info.GetMax()));
    return true;
}

void CVSTHostParamAdapter::SetCockosExtensions(bool value)
{
    // An unchanged setting returns early, sparing the calls into the effect and the info event
    // that Refresh brings.
    if (info.GetCockosExtensions() == value)
        return;
    info.SetCockosExtensions(value);
    info.Refresh();
}

// ----- collection -----

CVSTHostParamsAdapter::CVSTHostParamsAdapter(AEffect* effect, audioMasterCallback host)
{
    // A negative count is taken as zero. The count is read only here, so indices added later are
    // not found.
    const int count = std::max(0, effect->numParams);
    params.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        params.push_back(std::make_unique<CVSTHostParamAdapter>(effect, i, host));
}

CVSTHostParamAdapter* CVSTHostParamsAdapter::Find(int index) const
{
    return index >= 0 && index < int(params.size()) ? params[size_t(index)].get() : nullptr;
}

void CVSTHostParamsAdapter::SetCockosExtensions(bool value)
{
    for (auto& param : params)
        param->SetCockosExtensions(value);
}

} // namespace Velmo::Audio::VSTHost
