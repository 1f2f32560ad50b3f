// The single link tags and PARAM_CONNECTION: the link goes to the skin model at once, its
// ends are attached by connect commands when the model is built.

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/Objects/CaptureObjectLinks.h"
#include "Velmo/DataModel/Objects/CaptureParamConnection.h"
#include "Velmo/DataModel/Objects/CaptureParamLink.h"
#include "Velmo/DataModel/Objects/CaptureParamTimeLink.h"
#include "Velmo/DataModel/Objects/CaptureParamToStringLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureParamLink.h"
#include "Velmo/DataModel/Objects/ParamAttributeReaders.h"
#include "Velmo/Math/FormulaBuilders.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
namespace Objects = DataModel::Objects;
using namespace ModelAttributes;

// Works for link types that expose both flags as writable members; the links share no base here
// that would offer them.
template <class Link>
void SetLinkFlags(Link& link, const Attributes& attributes)
{
    link.triggerOnModify = ReadAttribute(attributes, Rules::kTriggerOnModify).flag;
    link.captureEnabled = ReadAttribute(attributes, Rules::kCaptureEnabled).flag;
}

} // namespace

// Gives the link its transfer function from one of two sources: a formula if there is one,
// otherwise the response curve attributes. On an invalid formula it returns false and leaves the
// link's curve as it was, so the caller decides what that means for the element.
template <class Link>
bool CSkinModelFactory::ApplyLinkCurve(Link& link, const Attributes& attributes)
{
    const char* formula = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kFormula);
    // Only a null formula selects the response curve. Once a formula is present, the response
    // attributes are not consulted, not even when the formula fails to build.
    if (formula == nullptr)
    {
        link.SetResponseCurve(Objects::ParseResponseCurve(attributes));
        return true;
    }
    Math::CFunctionFormulaBuilder builder;
    const char* variable = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kVariable);
    builder.SetVariableName(variable != nullptr ? variable : "x");
    Math::IFunction* function = builder.Build(formula);
    if (function == nullptr)
    {
        LogError("Cannot create curve for link, invalid formula.");
        return false;
    }
    link.SetFunction(function, 1);
    return true;
}

// The template's body is in this source file, while the multi link tags use it from another one.
// This instantiation gives them a definition to link against.
template bool CSkinModelFactory::ApplyLinkCurve(Objects::CMultipleCaptureParamLink&, const Attributes&);

// Adds a two-state param that exposes the link's relative mode. Its default is taken from the
// link's state at this moment, so SetRelative must have run before: a link already set to relative
// gives a default of 1.0, any other 0.0.
template <class Link>
bool CSkinModelFactory::AddModeParam(Link& link, const Attributes& attributes)
{
    const DerivedParams::SFixed fixed{.suffix = "mode",
                                      .type = DerivedParams::EParamType::kTwoState,
                                      .min = 0,
                                      .max = 1,
                                      .defaultValue = link.IsRelative() ? 1.0 : 0.0,
                                      .words = "normal;diff"};
    // The link's own getter and setter are handed over, which ties the param to the link's mode
    // instead of to a separate copy.
    return DerivedParams::AddParam(*this, attributes, nullptr, fixed, link, &Link::IsRelative, &Link::SetRelative,
                                   nullptr);
}

// Checks the ends, hands the link to the model and queues the source, then the target.
template <class Link, class Source, class Target>
Link* CSkinModelFactory::MakeSingleLink(const Attributes& attributes, Link* link)
{
    // Ownership is taken at once because callers pass a fresh object: if the check below refuses
    // the element, the link is destroyed here and the caller gets null.
    std::unique_ptr<Link> owned(link);
    std::string from, to;
    if (!CheckLinkAttributes(attributes, from, to) || skinModel == nullptr)
        return nullptr;
    skinModel->AddDisconnectAndPause(owned.get(), 1);
    // The model has the link from the line above, so the guard must let go or the link would be
    // destroyed on return.
    link = owned.release();
    // The commands are only queued. The flags below, and whatever the caller sets on the returned
    // link, are therefore in place before either end is attached.
    AddLinkCommand(new TConnectCommand<Link, Source>(objects, link, &Link::Connect, from.c_str(), true));
    AddLinkCommand(new TConnectCommand<Link, Target>(objects, link, &Link::SetTarget, to.c_str(), true));
    SetLinkFlags(*link, attributes);
    return link;
}

// Each attribute step stores its result separately, so one failure does not keep the others from
// being applied. The link is already in the model by then, so a false result reports the element
// as failed but does not remove the link.
bool CSkinModelFactory::StartParamLink(const Attributes& attributes)
{
    auto* link = MakeSingleLink<Objects::CCaptureParamLink, DataModel::IConstCaptureParam, DataModel::ICaptureParam>(
        attributes, new Objects::CCaptureParamLink());
    if (link == nullptr)
        return false;
    // Must come before AddModeParam, which uses this mode as the default of the param it adds.
    link->SetRelative(ReadAttribute(attributes, Rules::kDiffMode).flag);
    const bool formulaOk = ApplyLinkCurve(*link, attributes);
    const bool reverse = ProcessReverseAttribute(*link, attributes, nullptr);
    const bool enabled = ProcessEnabledAttribute(*link, attributes, nullptr);
    link->SetNormalized(ReadAttribute(attributes, Rules::kNormalized).flag);
    bool result = formulaOk && reverse && enabled;
    // The mode param is added only when the earlier steps succeeded, so a failed element does not
    // gain this extra param.
    if (result)
        result = AddModeParam(*link, attributes);
    return result;
}

bool CSkinModelFactory::StartParamAnimatedLink(const Attributes& attributes)
{
    // MakeSingleLink checks the model too, but its argument is evaluated first and already needs
    // the model for the timer provider.
    if (skinModel == nullptr)
        return false;
    auto* link =
        MakeSingleLink<Objects::CCaptureParamTimeLink, DataModel::IConstCaptureParam, DataModel::ICaptureParam>(
            attributes, new Objects::CCaptureParamTimeLink(skinModel->GetTimerProvider()));
    if (link == nullptr)
        return false;
    bool result = ProcessRefreshTimeAttribute(*link, attributes, nullptr);
    const int duration = ReadAttribute(attributes, Rules::kDurationMs).integer;
    // A value of -1 leaves the link's own duration in place; any other number, 0 included, is
    // passed on.
    if (duration != -1)
        link->SetDuration(duration);
    // The call stands first so that the enabled attribute is processed even when the refresh time
    // failed.
    return ProcessEnabledAttribute(*link, attributes, nullptr) && result;
}

// The source is a param and the target a string, so the link also needs the text conversion
// settings, which are read straight into its own converter.
bool CSkinModelFactory::StartParamToStringLink(const Attributes& attributes)
{
    auto* link =
        MakeSingleLink<Objects::CCaptureParamToStringLink, DataModel::IConstCaptureParam, DataModel::ICaptureString>(
            attributes, new Objects::CCaptureParamToStringLink());
    if (link == nullptr)
        return false;
    const bool enabled = ProcessEnabledAttribute(*link, attributes, nullptr);
    // Reads the conversion attributes even if the enabled attribute failed; both must succeed for
    // the element to succeed.
    return ReadDataToTextAttributes(link->GetDataToText(), attributes, nullptr) && enabled;
}

// Source and target interfaces differ on purpose: the source is taken through the read-only
// interface, so a read-only curve can feed a link, while the target has to be writable.
bool CSkinModelFactory::StartCurveLink(const Attributes& attributes)
{
    auto* link = MakeSingleLink<Objects::CCaptureCurveLink, DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>(
        attributes, new Objects::CCaptureCurveLink());
    // The null test must come first, since a refused link is null and is dereferenced on the
    // right.
    return link != nullptr && ProcessEnabledAttribute(*link, attributes, nullptr);
}

// Strings have no curve, relative mode or normalization, so beyond the common setup only the
// enabled attribute is processed.
bool CSkinModelFactory::StartStringLink(const Attributes& attributes)
{
    auto* link =
        MakeSingleLink<Objects::CCaptureStringLink, DataModel::IConstCaptureString, DataModel::ICaptureString>(
            attributes, new Objects::CCaptureStringLink());
    return link != nullptr && ProcessEnabledAttribute(*link, attributes, nullptr);
}

bool CSkinModelFactory::StartSurfaceLink(const Attributes& attributes)
{
    auto* link =
        MakeSingleLink<Objects::CCaptureSurfaceLink, DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>(
            attributes, new Objects::CCaptureSurfaceLink());
    return link != nullptr && ProcessEnabledAttribute(*link, attributes, nullptr);
}

// The same two-ended setup for custom properties; a refused link again fails the element without
// creating anything in the model.
bool CSkinModelFactory::StartPropertyLink(const Attributes& attributes)
{
    auto* link = MakeSingleLink<Objects::CCaptureCustomPropertyLink, DataModel::IConstCaptureCustomProperty,
                                DataModel::ICaptureCustomProperty>(attributes, new Objects::CCaptureCustomPropertyLink());
    return link != nullptr && ProcessEnabledAttribute(*link, attributes, nullptr);
}

// Unlike a link, a connection takes both ends through the writable interface. The ids are
// therefore not a source and a target but param 1 and param 2.
bool CSkinModelFactory::StartParamConnection(const Attributes& attributes)
{
    std::string id1, id2;
    if (!CheckConnectionAttributes(attributes, id1, id2) || skinModel == nullptr)
        return false;
    using C = Objects::CCaptureParamConnection;
    // Created only after the checks have passed, so no guard is needed to free it on a refusal.
    auto* connection = new C();
    skinModel->AddDisconnectAndPause(connection, 1);
    AddLinkCommand(new TConnectCommand<C, DataModel::ICaptureParam>(objects, connection, &C::SetParam1, id1.c_str(), true));
    AddLinkCommand(new TConnectCommand<C, DataModel::ICaptureParam>(objects, connection, &C::SetParam2, id2.c_str(), true));
    // Only the response curve attributes are used here; a formula is not looked for.
    connection->SetResponseCurve(Objects::ParseResponseCurve(attributes));
    connection->SetRelative(ReadAttribute(attributes, Rules::kDiffMode).flag);
    connection->SetConstraint(ReadAttribute(attributes, Rules::kConstraint).flag);
    const bool reverse = ProcessReverseAttribute(*connection, attributes, nullptr);
    const bool enabled = ProcessEnabledAttribute(*connection, attributes, nullptr);
    connection->SetNormalized(ReadAttribute(attributes, Rules::kNormalized).flag);
    bool result = reverse && enabled;
    // Relies on SetRelative above for the default mode, and is skipped when the reverse or enabled
    // attribute failed, as for a param link.
    if (result)
        result = AddModeParam(*connection, attributes);
    return result;
}

} // namespace Velmo::AppEngine
