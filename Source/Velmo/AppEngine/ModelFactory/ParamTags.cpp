// PARAM and the param-like tags: the param descriptor reader, PARAM, PARAM_ANIMATOR,
// CURVE_VALUE_PARAM and SURFACE_VALUE_PARAM.

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/Objects/CaptureCurveValueParam.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureParamAnimation.h"
#include "Velmo/DataModel/Objects/CaptureSurfaceValueParam.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamTextEnumValueBuilderString.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
namespace Objects = DataModel::Objects;

using namespace ModelAttributes;

// "boolean" 0, "integer" and "enumeration" 1; anything else keeps `current`.
int ParseType(const char* value, int current)
{
    // A missing type and an unknown word both keep current. The comparison is exact, so "Integer"
    // with current 2 stays 2.
    if (value == nullptr)
        return current;
    if (std::strcmp(value, "boolean") == 0)
        return 0;
    if (std::strcmp(value, "integer") == 0 || std::strcmp(value, "enumeration") == 0)
        return 1;
    return current;
}

// Gives one less than the number of names: "Off;Low;High" gives 2, which is the distance from the
// first value to the last. Null, an empty list and a single name all give 0.
int CountSeparators(const char* list)
{
    int count = 0;
    for (const char* c = list; c != nullptr && *c != '\0'; ++c)
        count += *c == ';' ? 1 : 0;
    return count;
}

// The attributes of the param tags (PARAM, PARAM_ANIMATOR, CURVE_VALUE_PARAM,
// SURFACE_VALUE_PARAM) beyond the shared ones.
// A param's kind: "boolean", "integer", "enumeration" (else real). PARAM_ANIMATOR reads it
// as an override of its target's kind, and only when not empty.
constexpr SAttributeRule kType{"type", ERead::kText};
// Replaces the descriptor's unit only when the attribute yields a text.
constexpr SAttributeRule kUnit{"unit", ERead::kText};
// The names of an enumeration's values, a ";" list.
constexpr SAttributeRule kEnumValues{"enum_values", ERead::kText};
// Goes to whichever object maps value names; a param without names in the static form ignores it.
constexpr SAttributeRule kCaseSensitive{"case_sensitive", ERead::kOnWhenTrue};
// The text of a value outside the names (the dynamic form of the value names only).
constexpr SAttributeRule kOutOfBoundsValue{"out_of_bounds_value", ERead::kText};
// Values are clamped to the range unless exactly "false" (not "0", unlike kOnUnlessFalse).
constexpr SAttributeRule kClipValue{"clip_value", ERead::kEquals, 0, "false"};
// Required by CURVE_VALUE_PARAM together with x_param_id.
constexpr SAttributeRule kCurveId{"curve_id", ERead::kText};
// Required by SURFACE_VALUE_PARAM together with both x_param_id and y_param_id.
constexpr SAttributeRule kSurfaceId{"surface_id", ERead::kText};
constexpr SAttributeRule kXParamId{"x_param_id", ERead::kText};
constexpr SAttributeRule kYParamId{"y_param_id", ERead::kText};

// Logged when a written max disagrees with the list. With min 0, max 5 and "Off;Low;High", the
// warning appears and the range becomes 0..2, because the list wins.
constexpr char EnumSizeWarning[] = "the number of values in the enumeration list is different from specified min/max range";

} // namespace

// Fills the descriptor in steps that build on each other: type, range, default, shared attributes,
// then the value text. Numeric attributes fall back to what info already holds, so a caller can
// preset them. The value text takes one of three forms: dynamic (names or format exposed as model
// objects), a fixed enumeration, or a plain number format. A false result means that some step
// failed, yet the later steps have still run.
bool CSkinModelFactory::ReadParamInfoAttributes(Objects::IParamInfo& info, const Attributes& attributes,
                                                const char* prefix, DataModel::IDestroyNotifier* owner,
                                                const char* numberFormat, const char* objectName)
{
    if (numberFormat == nullptr)
        numberFormat = "%.1f";
    const std::string own = Prefixed(prefix, "");
    const char* typeText = ReadText(attributes, kType, own);
    info.SetType(ParseType(typeText, info.GetType()));
    // Sets 0..1 before min and max are read, so that this range becomes their fallback while
    // written attributes still override it.
    if (info.GetType() == 0 || info.GetType() == 3)
    {
        info.SetMin(0);
        info.SetMax(1);
    }
    const SAttributeValue max = ReadAttribute(attributes, WithFallback(Rules::kMax, info.GetMax()), own);
    // Remembered because only a max written in the attributes is compared with the enumeration's
    // size; a fallback max is replaced without a warning.
    const bool hasMax = max.present;
    info.SetMax(max.real);
    info.SetMin(ReadAttribute(attributes, WithFallback(Rules::kMin, info.GetMin()), own).real);
    info.SetDefault(ReadAttribute(attributes, WithFallback(Rules::kDefault, info.GetDefault()), own).real);
    if (const char* unit = ReadText(attributes, kUnit, own))
        info.SetUnit(unit);
    bool result = ReadObjectInfoAttributes(info, attributes, prefix);

    // The text is tested, not the type number, since "integer" and "enumeration" both parse to 1.
    const bool enumeration = typeText != nullptr && std::strcmp(typeText, "enumeration") == 0;
    const char* enumValues = ReadText(attributes, kEnumValues, own);
    const bool caseSensitive = ReadAttribute(attributes, kCaseSensitive, own).flag;
    auto applyEnumSize = [&](int separators) {
        if (hasMax && info.GetMax() - info.GetMin() != separators)
            LogWarning(EnumSizeWarning);
        // The range is derived from the list: min 1 with three names gives a max of 1 + 2 = 3.
        info.SetMax(info.GetMin() + separators);
    };

    std::string enumName, formatName;
    const char* id = ReadText(attributes, Rules::kId);
    // Derived objects are named after objectName if given, else after the element's id plus the
    // prefix. With id "osc" and an empty prefix the candidates are "osc.enum_values",
    // "osc.value_format" and "osc.min". Without either name there are no derived objects and the
    // static forms apply.
    const std::string derivedBase = objectName != nullptr ? std::string(objectName) + "."
                                    : !IsEmptyText(id)    ? std::string(id) + "." + own
                                                          : std::string();
    bool dynamicForm = false;
    if (!derivedBase.empty())
    {
        // A name that AcceptsId turns down comes back empty, which the code below reads as not
        // wanted.
        auto candidate = [&](const char* suffix) {
            std::string name = derivedBase + suffix;
            return AcceptsId(name.c_str()) ? name : std::string();
        };
        enumName = candidate("enum_values");
        formatName = candidate("value_format");
        const std::string minName = candidate("min");
        // One accepted name is enough to choose the dynamic form. The min name serves only this
        // choice; no object is created under it here.
        dynamicForm = !enumName.empty() || !formatName.empty() || !minName.empty();
    }

    if (dynamicForm && skinModel != nullptr)
    {
        // Dynamic form: the value text follows a string object that holds the names.
        auto* formatter = new Objects::CParamValueToText(numberFormat, false, "{value}");
        ReadValueFormatAttributes(*formatter, attributes, nullptr);
        auto* builder = new Objects::CParamTextEnumValueBuilderString(info, formatter, owner);
        builder->SetCaseSensitive(caseSensitive);
        if (const char* outOfBounds = ReadText(attributes, kOutOfBoundsValue))
            builder->SetOutOfBoundsText(outOfBounds);
        if (enumeration && enumValues != nullptr)
        {
            // The range is settled from the list before the builder receives the names.
            applyEnumSize(CountSeparators(enumValues));
            builder->SetValue(enumValues);
            // The list is also the string's default, so value and default start out equal.
            builder->GetInfo().SetDefaultValue(enumValues);
        }
        builder->GetInfo().SetName("Enum Values");
        // With an accepted name the builder becomes a string object of the model; otherwise it is
        // only registered for disconnecting.
        if (!enumName.empty())
        {
            // The call stands left of "&& result" here and in the steps below, so that it runs
            // even after an earlier failure; swapping the operands would skip it.
            result = ReadDerivedInfoAttributes(builder->GetInfo(), attributes,
                                               (own + kEnumValues.name).c_str()) &&
                     result;
            result = skinModel->AddConnectedString(enumName.c_str(), builder, objectFilter, 1) && result;
        }
        else
        {
            skinModel->AddDisconnect(builder, 1);
        }
        // A new number format re-applies the texts at once.
        if (!formatName.empty())
            result = DerivedParams::AddValueFormatString(*this, attributes, prefix, formatName, *formatter, [builder] {
                         // The held text is copied before it is stored again, since GetValue
                         // returns a pointer and StoreText may replace what it points to. The
                         // callback keeps a bare builder pointer, so the builder must outlive it.
                         const char* held = builder->GetValue();
                         const std::string text = held != nullptr ? held : "";
                         builder->StoreText(text.c_str());
                     }) &&
                     result;
    }
    else if (enumeration)
    {
        // The attribute has no effect in this form, but is still declared as known.
        KnownButUnused(attributes, {&kOutOfBoundsValue});
        // The first name stands for min, cut to a whole number; a missing list is passed as an
        // empty one.
        info.SetValueToText(new Objects::CEnumToText(enumValues != nullptr ? enumValues : "",
                                                     static_cast<int>(info.GetMin()), false),
                            1);
        if (auto* names = dynamic_cast<Objects::CEnumToText*>(info.GetValueToText()))
            names->SetCaseSensitive(caseSensitive);
        // Without a list the count is 0, so max ends up equal to min.
        applyEnumSize(CountSeparators(enumValues));
    }
    else
    {
        KnownButUnused(attributes, {&kOutOfBoundsValue});
        auto* formatter = new Objects::CParamValueToText(numberFormat, false, "{value}");
        ReadValueFormatAttributes(*formatter, attributes, prefix);
        info.SetValueToText(formatter, 1);
    }

    // The default is read a second time, as text, because a value name such as "Low" can be
    // converted only once the value text is installed. If the conversion fails, the numeric
    // default read earlier stays.
    const char* defaultText = ReadText(attributes, {Rules::kDefault.name, ERead::kText}, own);
    if (enumValues != nullptr && defaultText != nullptr && info.GetValueToText() != nullptr)
    {
        double value = 0;
        if (info.GetValueToText()->TextToValue(defaultText, &value))
            info.SetDefault(value);
    }
    return result;
}

// Creates a param, fills its descriptor, and only then adds it to the model. An element that
// BuildsElementObject declines counts as success, so skipping it is no error.
bool CSkinModelFactory::StartParam(const Attributes& attributes)
{
    const char* id = ReadText(attributes, Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create parameter, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id))
        return true;
    auto* param = new Objects::CCaptureParam();
    // The flag is on when the text is exactly "false", hence the negation. It is settled before
    // the first SetValue below.
    param->clampToRange = !ReadAttribute(attributes, kClipValue).flag;
    const bool infoRead = ReadParamInfoAttributes(param->GetInfo(), attributes, nullptr, param);
    // Must follow the descriptor reading, which may change the default several times, last from a
    // value name.
    param->SetValue(param->GetInfo().GetDefault());
    if (skinModel == nullptr || !skinModel->AddCaptureParam(id, param, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    // A descriptor failure is reported only now, so the param stays in the model with its
    // persistence handled, but gets no script.
    if (!infoRead)
        return false;
    AttachValueChangedScript(id, param->GetValueChangedEvent(), attributes);
    return true;
}

bool CSkinModelFactory::StartParamAnimator(const Attributes& attributes)
{
    const char* id = ReadText(attributes, Rules::kId);
    const char* paramId = ReadText(attributes, Rules::kParamId);
    if (IsEmptyText(id) || IsEmptyText(paramId))
    {
        LogError("Cannot create parameter animator, id or param_id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id))
        return true;
    if (skinModel == nullptr)
        return false;
    // The animator needs the model's timer provider, which is why the model is checked before
    // anything is created.
    auto* animator = new Objects::CCaptureParamAnimation(skinModel->GetTimerProvider());
    bool result = ReadObjectInfoAttributes(animator->GetInfo(), attributes, nullptr);
    // An unknown word gives 2 here, as there is no current type to keep; "boolean" gives 0 and
    // "integer" 1.
    if (const char* type = ReadText(attributes, kType); !IsEmptyText(type))
        animator->SetTypeOverride(ParseType(type, 2));
    if (!skinModel->AddConnectedParam(id, animator, objectFilter, 1))
        return false;
    ProcessPersistentAndExposed(id, attributes);
    skinModel->AddDisconnectAndPause(animator, 0);
    // The target is passed on as an id in a link command, so this method does not itself check
    // that it exists.
    AddLinkCommand(new TConnectByRefCommand<Objects::CCaptureParamAnimation, DataModel::ICaptureParam>(
        objects, animator, &Objects::CCaptureParamAnimation::Connect, paramId));
    // Both attributes are processed even if the descriptor reading failed; the failure only shows
    // in the returned result.
    result = ProcessRefreshTimeAttribute(*animator, attributes, nullptr) && result;
    result = ProcessEnabledAttribute(*animator, attributes, nullptr) && result;
    // Beyond the range of an int (1e30) the duration stays as it is.
    const int ms = ReadAttribute(attributes, Rules::kDurationMs).integer;
    // -1 stands for no usable duration, so a written -1 also leaves the animator's own duration in
    // place.
    if (ms != -1)
        animator->SetDuration(ms);
    return result;
}

// Adds the param to the model first and then queues its connections. A missing id therefore
// returns false while the param remains in the model.
bool CSkinModelFactory::StartCurveValueParam(const Attributes& attributes)
{
    const char* id = ReadText(attributes, Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create curve, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id))
        return true;
    auto* param = new Objects::CCaptureCurveValueParam();
    if (skinModel == nullptr || !skinModel->AddConnectedConstParam(id, param, objectFilter, 1))
        return false;
    using P = Objects::CCaptureCurveValueParam;
    const char* curveId = ReadText(attributes, kCurveId);
    const char* xId = ReadText(attributes, kXParamId);
    // Nested so that a curve without an x param still gets its curve command before the error
    // below is logged. Only null counts as missing here; an empty text is passed on to the
    // command.
    if (curveId != nullptr)
    {
        AddLinkCommand(new TConnectCommand<P, DataModel::IConstCaptureCurve>(objects, param, &P::ConnectCurve, curveId,
                                                                            true));
        if (xId != nullptr)
        {
            AddLinkCommand(
                new TConnectCommand<P, DataModel::IConstCaptureParam>(objects, param, &P::ConnectX, xId, true));
            return true;
        }
    }
    LogError("Cannot create curve, an id field is missing.");
    return false;
}

// Works like StartCurveValueParam with a second axis; success needs the surface, x and y ids
// together.
bool CSkinModelFactory::StartSurfaceValueParam(const Attributes& attributes)
{
    const char* id = ReadText(attributes, Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create surface, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id))
        return true;
    auto* param = new Objects::CCaptureSurfaceValueParam();
    if (skinModel == nullptr || !skinModel->AddConnectedConstParam(id, param, objectFilter, 1))
        return false;
    using P = Objects::CCaptureSurfaceValueParam;
    const char* surfaceId = ReadText(attributes, kSurfaceId);
    const char* xId = ReadText(attributes, kXParamId);
    const char* yId = ReadText(attributes, kYParamId);
    // The ids are taken in order and the first missing one stops the chain: with surface and x but
    // no y, two commands are queued and the error is still logged.
    if (surfaceId != nullptr)
    {
        AddLinkCommand(new TConnectCommand<P, DataModel::IConstCaptureSurface>(objects, param, &P::ConnectSurface,
                                                                              surfaceId, true));
        if (xId != nullptr)
        {
            AddLinkCommand(
                new TConnectCommand<P, DataModel::IConstCaptureParam>(objects, param, &P::ConnectX, xId, true));
            if (yId != nullptr)
            {
                AddLinkCommand(
                    new TConnectCommand<P, DataModel::IConstCaptureParam>(objects, param, &P::ConnectY, yId, true));
                return true;
            }
        }
    }
    LogError("Cannot create surface, an id field is missing.");
    return false;
}

} // namespace Velmo::AppEngine
