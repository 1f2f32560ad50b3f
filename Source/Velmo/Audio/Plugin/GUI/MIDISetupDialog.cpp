/*
 * Shows the MIDI controller settings as a table in a modal form and writes back what was changed.
 * Show builds one row per setting, installs a validator that parses the fields into typed, and
 * after a confirmed run copies typed into the settings. Arrays indexed by row tie the names, shown
 * texts and parsed values together, and null settings are skipped in each pass. FormatValue and
 * ReadValue are counterparts: what one prints, with the unit, the other takes back.
 */
#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"

#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Velmo::Audio::Plugin
{

namespace
{

// Finds the parameter that belongs to a settings row by the same index. Null covers a missing
// list, a row past its end and an empty slot; callers then fall back to a generic name and
// unbounded numbers.
const DataModel::Objects::IConstParamInfo* InfoOf(const IPluginGUIConnections::InputParams* params, int row)
{
    if (params == nullptr || row >= params->GetCount() || params->GetAt(row) == nullptr)
        return nullptr;
    return &params->GetAt(row)->GetInfo();
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    return text.substr(first);
}

} // namespace

CMIDISetupDialog::CMIDISetupDialog(IMIDIController& controller, const IPluginGUIConnections::InputParams* params)
    : controller(controller), params(params)
{
}

std::string CMIDISetupDialog::FormatValue(const DataModel::Objects::IConstParamInfo* info, double value)
{
    std::string text;
    if (info != nullptr && info->GetValueToText() != nullptr)
    {
        // The converter allocates the text as an array, so it is released with delete[]; a null or
        // empty result leads to the plain number below.
        char* printed = nullptr;
        info->GetValueToText()->ValueToText(value, &printed);
        if (printed != nullptr)
            text = printed;
        delete[] printed;
    }
    if (text.empty())
    {
        // The C locale's digits whatever the host chose: the field is read back the same way.
        CoreUtilities::CScopedCLocale cLocale;
        char number[64];
        std::snprintf(number, sizeof number, "%.6g", value);
        text = number;
    }
    const char* unit = info != nullptr ? info->GetUnit() : nullptr;
    if (unit != nullptr && *unit != '\0')
        text += std::string(" ") + unit;
    return text;
}

bool CMIDISetupDialog::ReadValue(const DataModel::Objects::IConstParamInfo* info, const std::string& typed,
                                 double& value)
{
    std::string text = Trimmed(typed);
    // Minimum and maximum are ordered first, so a parameter whose range is declared backwards
    // still accepts its values; without info any finite number passes.
    const double low = info != nullptr ? std::min(info->GetMin(), info->GetMax()) : -HUGE_VAL;
    const double high = info != nullptr ? std::max(info->GetMin(), info->GetMax()) : HUGE_VAL;
    // The unit shown after the value may be typed or left out.
    const char* unit = info != nullptr ? info->GetUnit() : nullptr;
    // The text must be longer than the unit, so a unit typed alone is not cut to nothing. For "-6
    // dB" and "dB", five characters lose two and the remaining "-6 " is trimmed to "-6".
    if (unit != nullptr && *unit != '\0' && text.size() > std::strlen(unit) &&
        text.compare(text.size() - std::strlen(unit), std::string::npos, unit) == 0)
        text = Trimmed(text.substr(0, text.size() - std::strlen(unit)));
    if (text.empty())
        return false;
    double read = 0;
    // The parameter's own converter is tried first, for texts that are not numbers; if it fails or
    // leaves the range, the text is read as a plain number. The value is written only on success.
    if (info != nullptr && info->GetValueToText() != nullptr && info->GetValueToText()->TextToValue(text.c_str(), &read) &&
        std::isfinite(read) && read >= low && read <= high)
    {
        value = read;
        return true;
    }
    return ReadFieldNumber(text, low, high, value);
}

bool CMIDISetupDialog::Show(Win32::HWND owner)
{
    Containers::IVector<IMIDICCSetting>& settings = controller.GetInputCCSettings();
    const int rows = std::min(settings.GetCount(), MaxRows);
    constexpr int RowPitch = 26;
    // Sixteen rows give a height of 120 + 26 * 17 = 562: the last row starts at 16 + 26 * 16 = 432
    // and ends at 454, above the buttons at 562 - 70 = 492.
    CModalFormWindow form("MIDI Setup", 660, 120 + RowPitch * (rows + 1));
    if (!form.Create(owner))
        return false;
    form.AddLabel(20, 16, 220, "Parameter");
    form.AddLabel(250, 16, 60, "Channel");
    form.AddLabel(320, 16, 60, "CC");
    form.AddLabel(390, 16, 120, "Min");
    form.AddLabel(520, 16, 120, "Max");
    std::vector<std::string> names(std::size_t(std::max(rows, 0)));
    // The range as shown: a field left as it was keeps the setting's own value (which the
    // text may show rounded, or which may lie outside the parameter's range while unset).
    std::vector<std::string> shownMin(names.size()), shownMax(names.size());
    for (int row = 0; row < rows; ++row)
    {
        const IMIDICCSetting* setting = settings.GetAt(row);
        if (setting == nullptr)
            continue;
        std::string& name = names[std::size_t(row)];
        name = "Parameter " + std::to_string(row);
        const DataModel::Objects::IConstParamInfo* info = InfoOf(params, row);
        if (info != nullptr)
            if (const char* text = info->GetName(); text != nullptr && *text != '\0')
                name = text;
        const int y = 16 + RowPitch * (row + 1);
        // The identifier bases lie 100 apart and at most 16 rows are shown, so the ranges cannot
        // overlap.
        form.AddCheckBox(EnabledIdBase + row, 20, y, 220, name.c_str(), setting->IsMIDIEnabled());
        form.AddEdit(ChannelIdBase + row, 250, y, 60, std::to_string(setting->GetChannel()));
        form.AddEdit(NumberIdBase + row, 320, y, 60, std::to_string(setting->GetNumber()));
        shownMin[std::size_t(row)] = FormatValue(info, setting->GetMin());
        shownMax[std::size_t(row)] = FormatValue(info, setting->GetMax());
        form.AddEdit(MinIdBase + row, 390, y, 120, shownMin[std::size_t(row)]);
        form.AddEdit(MaxIdBase + row, 520, y, 120, shownMax[std::size_t(row)]);
    }

    // What the user typed, read once more when it is applied.
    struct SRow
    {
        double channel = 0, number = 0, min = 0, max = 0;
        bool minTyped = false, maxTyped = false;
    };
    std::vector<SRow> typed(std::size_t(std::max(rows, 0)));
    // Captures the locals by reference, which holds because the form calls it only inside RunModal
    // below. It stops at the first bad field, and the returned text keeps the form open.
    form.SetValidator([&]() -> std::string {
        for (int row = 0; row < rows; ++row)
        {
            if (settings.GetAt(row) == nullptr)
                continue;
            SRow& values = typed[std::size_t(row)];
            const std::string& name = names[std::size_t(row)];
            const DataModel::Objects::IConstParamInfo* info = InfoOf(params, row);
            const std::string channel = form.GetText(ChannelIdBase + row);
            // The range check alone would let 2.5 through; comparing with the truncated value
            // refuses it.
            if (!ReadFieldNumber(channel, 0, 16, values.channel) || values.channel != std::trunc(values.channel))
                return name + ": the MIDI channel \"" + channel + "\" is not a whole number from 0 (every channel) to 16.";
            const std::string number = form.GetText(NumberIdBase + row);
            if (!ReadFieldNumber(number, 0, 127, values.number) || values.number != std::trunc(values.number))
                return name + ": the controller \"" + number + "\" is not a whole number from 0 to 127.";
            const std::string min = form.GetText(MinIdBase + row);
            // Worked out anew on each confirmation, so a field put back to its shown text after a
            // refusal counts as untouched again.
            values.minTyped = min != shownMin[std::size_t(row)];
            if (values.minTyped && !ReadValue(info, min, values.min))
                return name + ": the minimum \"" + min + "\" is not a value of the parameter.";
            const std::string max = form.GetText(MaxIdBase + row);
            values.maxTyped = max != shownMax[std::size_t(row)];
            if (values.maxTyped && !ReadValue(info, max, values.max))
                return name + ": the maximum \"" + max + "\" is not a value of the parameter.";
        }
        return std::string();
    });
    if (!form.RunModal())
        return false;
    for (int row = 0; row < rows; ++row)
    {
        IMIDICCSetting* setting = settings.GetAt(row);
        if (setting == nullptr)
            continue;
        // A confirmed run means the validator passed, so typed is filled for each row with a
        // setting and the casts to int lose nothing.
        const SRow& values = typed[std::size_t(row)];
        const bool enabled = form.IsChecked(EnabledIdBase + row);
        if (enabled != setting->IsMIDIEnabled())
            setting->SetMIDIEnabled(enabled);
        if (int(values.channel) != setting->GetChannel())
            setting->SetChannel(int(values.channel));
        if (int(values.number) != setting->GetNumber())
            setting->SetNumber(int(values.number));
        // Without minTyped, values.min may be 0 or left from a refused attempt and must not be
        // written.
        if (values.minTyped && values.min != setting->GetMin())
            setting->SetMin(values.min);
        if (values.maxTyped && values.max != setting->GetMax())
            setting->SetMax(values.max);
    }
    return true;
}

} // namespace Velmo::Audio::Plugin
