/*
 * Names the source and target interfaces for four kinds of value and derives one concrete link
 * class from TCaptureObjectLink for each pair. A source is a TIConstCaptureObject and a target a
 * TICaptureObject with the same value type and descriptor interface. The template code is declared
 * extern at the end and compiled in CaptureObjectLinks.cpp, so a new kind needs its aliases, its
 * class and entries in both places.
 */
#pragma once

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/CaptureObjectLink.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

// The plain links of curves, surfaces, strings and custom properties: the
// target takes the source's value (a string target gets the source's text
// pointer and copies it).

using ICurveLinkSource = TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>;
using ICurveLinkTarget = TICaptureObject<const Math::IFunction&, IConstCurveInfo>;
using ISurfaceLinkSource = TIConstCaptureObject<const Math::IBinaryFunction&, IConstSurfaceInfo>;
using ISurfaceLinkTarget = TICaptureObject<const Math::IBinaryFunction&, IConstSurfaceInfo>;
using IStringLinkSource = TIConstCaptureObject<const char*, IConstStringInfo>;
using IStringLinkTarget = TICaptureObject<const char*, IConstStringInfo>;
using ICustomPropertyLinkSource = TIConstCaptureObject<const IDynamicPropertyValue&, IConstCustomPropertyInfo>;
using ICustomPropertyLinkTarget = TICaptureObject<const IDynamicPropertyValue&, IConstCustomPropertyInfo>;

// The template arguments are interfaces, not concrete classes, so a curve object of whatever class
// can be linked as long as it implements them.
class CCaptureCurveLink : public TCaptureObjectLink<ICurveLinkSource, ICurveLinkTarget>
{
public:
    // With both defaults this is also the default constructor, so a link can exist before its ends
    // are known. It is not explicit: a lone source pointer converts to a link implicitly.
    CCaptureCurveLink(ICurveLinkSource* source = nullptr, ICurveLinkTarget* target = nullptr);
};

class CCaptureSurfaceLink : public TCaptureObjectLink<ISurfaceLinkSource, ISurfaceLinkTarget>
{
public:
    CCaptureSurfaceLink(ISurfaceLinkSource* source = nullptr, ISurfaceLinkTarget* target = nullptr);
};

// The value type is a bare const char*, which carries no ownership, so the source's text has to
// stay alive until the target has copied it.
class CCaptureStringLink : public TCaptureObjectLink<IStringLinkSource, IStringLinkTarget>
{
public:
    CCaptureStringLink(IStringLinkSource* source = nullptr, IStringLinkTarget* target = nullptr);
};

// Source and target agree on value type and descriptor interface, so passing an unrelated kind,
// such as a string target, fails to compile.
class CCaptureCustomPropertyLink : public TCaptureObjectLink<ICustomPropertyLinkSource, ICustomPropertyLinkTarget>
{
public:
    CCaptureCustomPropertyLink(ICustomPropertyLinkSource* source = nullptr,
                               ICustomPropertyLinkTarget* target = nullptr);
};

} // namespace Velmo::DataModel::Objects

// These stand outside the Objects namespace because an explicit instantiation must appear in a
// namespace that encloses the template, and the link templates live one level up, in
// Velmo::DataModel.
extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ICurveLinkSource,
                                                               Velmo::DataModel::Objects::ICurveLinkTarget>;
extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ISurfaceLinkSource,
                                                               Velmo::DataModel::Objects::ISurfaceLinkTarget>;
extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IStringLinkSource,
                                                               Velmo::DataModel::Objects::IStringLinkTarget>;
extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::ICustomPropertyLinkSource,
                                                               Velmo::DataModel::Objects::ICustomPropertyLinkTarget>;
// Extern keeps each including unit from emitting the non-inline members itself; the one definition
// comes from the .cpp.
extern template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ICurveLinkSource,
                                                           Velmo::DataModel::Objects::ICurveLinkTarget>;
extern template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ISurfaceLinkSource,
                                                           Velmo::DataModel::Objects::ISurfaceLinkTarget>;
extern template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::IStringLinkSource,
                                                           Velmo::DataModel::Objects::IStringLinkTarget>;
extern template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::ICustomPropertyLinkSource,
                                                           Velmo::DataModel::Objects::ICustomPropertyLinkTarget>;
