/*
 * Supplies the compiled code for the curve, surface, string and custom property links. The header
 * declares the same template instances as extern, so the definitions here are what users of that
 * header link against. The four link classes add only constructors, which hand source and target
 * on to TCaptureObjectLink; the linking itself happens in the templates.
 */
#include "Velmo/DataModel/Objects/CaptureObjectLinks.h"

// Base and derived template each need an instantiation of their own, because explicitly
// instantiating a class template does not cover the members it inherits. Dropping one here while
// its extern declaration stays can leave unresolved symbols.
template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ICurveLinkSource,
                                                        Velmo::DataModel::Objects::ICurveLinkTarget>;
template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ICurveLinkSource,
                                                    Velmo::DataModel::Objects::ICurveLinkTarget>;
template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ISurfaceLinkSource,
                                                        Velmo::DataModel::Objects::ISurfaceLinkTarget>;
template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ISurfaceLinkSource,
                                                    Velmo::DataModel::Objects::ISurfaceLinkTarget>;
template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IStringLinkSource,
                                                        Velmo::DataModel::Objects::IStringLinkTarget>;
template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::IStringLinkSource,
                                                    Velmo::DataModel::Objects::IStringLinkTarget>;
template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ICustomPropertyLinkSource,
                                                        Velmo::DataModel::Objects::ICustomPropertyLinkTarget>;
template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ICustomPropertyLinkSource,
                                                    Velmo::DataModel::Objects::ICustomPropertyLinkTarget>;

namespace Velmo::DataModel::Objects
{

// Either pointer may be null, as the header's defaults allow; both are passed on as they are.
CCaptureCurveLink::CCaptureCurveLink(ICurveLinkSource* source, ICurveLinkTarget* target)
    : TCaptureObjectLink(source, target)
{
}

CCaptureSurfaceLink::CCaptureSurfaceLink(ISurfaceLinkSource* source, ISurfaceLinkTarget* target)
    : TCaptureObjectLink(source, target)
{
}

CCaptureStringLink::CCaptureStringLink(IStringLinkSource* source, IStringLinkTarget* target)
    : TCaptureObjectLink(source, target)
{
}

CCaptureCustomPropertyLink::CCaptureCustomPropertyLink(ICustomPropertyLinkSource* source,
                                                       ICustomPropertyLinkTarget* target)
    : TCaptureObjectLink(source, target)
{
}

} // namespace Velmo::DataModel::Objects
