// The multi link tags: PARAM_MULTI_LINK, CURVE_MULTI_LINK and STRING_MULTI_LINK. The link
// goes to the skin model before its ends are checked (a link with a missing end exists,
// inert); one connect command per listed id attaches it when the model is built.

#include <cstring>
#include <string>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/MuxFunctions.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureParamLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureStringLink.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
namespace Objects = DataModel::Objects;
using namespace ModelAttributes;

} // namespace

// Sets the flags, checks the ends and queues the connections. When an end is missing it returns
// false before queueing anything, and the enabled attribute is not processed either.
template <class Link, class Source, class Target>
bool CSkinModelFactory::ConnectMultiLink(Link& link, const Attributes& attributes)
{
    link.triggerOnModify = ReadAttribute(attributes, Rules::kTriggerOnModify).flag;
    link.captureEnabled = ReadAttribute(attributes, Rules::kCaptureEnabled).flag;
    std::string from, to;
    if (!CheckLinkAttributes(attributes, from, to))
        return false;
    // One command is queued per id, sources before targets: two sources and one target give three
    // commands.
    for (const std::string& id : SplitPieces(from))
        AddLinkCommand(new TConnectCommand<Link, Source>(objects, &link, &Link::AddSource, id.c_str(), true));
    for (const std::string& id : SplitPieces(to))
        AddLinkCommand(new TConnectCommand<Link, Target>(objects, &link, &Link::AddTarget, id.c_str(), true));
    return ProcessEnabledAttribute(link, attributes, nullptr);
}

// Carries on after a failed step, so the link gets its curve, mux function and limits even when
// its ends are refused. The failures are only combined in the return value.
bool CSkinModelFactory::StartParamMultiLink(const Attributes& attributes)
{
    if (skinModel == nullptr)
        return false;
    using Link = Objects::CMultipleCaptureParamLink;
    auto* link = new Link();
    skinModel->AddDisconnectAndPause(link, 1);
    const bool connected = ConnectMultiLink<Link, DataModel::IConstCaptureParam, DataModel::ICaptureParam>(*link, attributes);
    // Uses the instantiation made for this link type beside the single link tags.
    const bool formulaOk = ApplyLinkCurve(*link, attributes);
    Objects::MuxFunction mux = Link::FindMuxFunction(ReadText(attributes, Rules::kMuxFunction));
    // A name that finds no function does not fail the element; the link then takes the mean of its
    // sources.
    link->SetMuxFunction(mux != nullptr ? mux : &Link::MuxMean);
    link->SetNormalized(ReadAttribute(attributes, Rules::kNormalized).flag);
    const bool reverse = ProcessReverseAttribute(*link, attributes, nullptr);
    // A trigger end applies when given, 0 when its text is no number.
    static constexpr SAttributeRule kTriggerMin{"trigger_min", ERead::kDoubleStrict, 0};
    static constexpr SAttributeRule kTriggerMax{"trigger_max", ERead::kDoubleStrict, 0};
    // Presence decides, not the value: a trigger_min of 0 switches the lower limit on at 0, while
    // a missing attribute leaves it untouched.
    if (const SAttributeValue min = ReadAttribute(attributes, kTriggerMin); min.present)
    {
        link->SetUseTriggerMin(true);
        link->SetTriggerMin(min.real);
    }
    // Independent of the lower end, so a link may have just one of the two limits.
    if (const SAttributeValue max = ReadAttribute(attributes, kTriggerMax); max.present)
    {
        link->SetUseTriggerMax(true);
        link->SetTriggerMax(max.real);
    }
    return connected && formulaOk && reverse;
}

// The result reflects only the ends and the enabled attribute; the mux function is applied in
// either case and has no say in it.
bool CSkinModelFactory::StartCurveMultiLink(const Attributes& attributes)
{
    if (skinModel == nullptr)
        return false;
    using Link = Objects::CMultipleCaptureCurveLink;
    auto* link = new Link();
    // The model receives the link before the ends are checked, so a refusal below needs no cleanup
    // here.
    skinModel->AddDisconnectAndPause(link, 1);
    const bool connected = ConnectMultiLink<Link, DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>(*link, attributes);
    ApplyMuxFunction(*link, attributes);
    return connected;
}

// Like the curve version, but the values are strings, so a separator is configured in place of a
// mux function.
bool CSkinModelFactory::StartStringMultiLink(const Attributes& attributes)
{
    if (skinModel == nullptr)
        return false;
    using Link = Objects::CMultipleCaptureStringLink;
    auto* link = new Link();
    skinModel->AddDisconnectAndPause(link, 1);
    const bool connected =
        ConnectMultiLink<Link, DataModel::IConstCaptureString, DataModel::ICaptureString>(*link, attributes);
    // Without the attribute the link keeps its own separator. The separator is set even when the
    // ends were refused, and does not affect the result.
    if (const char* separator = ReadText(attributes, Rules::kSeparator))
        link->SetSeparator(separator);
    return connected;
}

} // namespace Velmo::AppEngine
