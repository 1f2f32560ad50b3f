/*
 * Ties the model's interfaces to string ids, so that code holding only a type can get the id to
 * ask for. The constants come first, then aliases that give the value-kind template instances
 * short names, then specializations of TInterfaceId and TInterfaceName that join the two. That
 * order matters, as the specializations use both the aliases and the constants. Some ids are bound
 * to no type here and serve only as constants.
 */
#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/CaptureObjectProxy.h"
#include "Velmo/Runtime/TypeIds.h"
#include "Velmo/Serialization/ValueSerializable.h"

namespace Velmo::Math
{
// A forward declaration is enough here because curve and surface values are typed as const
// references to these classes; code that calls into a value needs the full definition.
class IFunction;
class IBinaryFunction;
} // namespace Velmo::Math

namespace Velmo::DataModel::Objects
{
// Each info type is the second template argument of one value kind, so the kinds differ by their
// info as well as by their value type.
class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
// Unlike the info types above, this is the value type of the custom property kind, used by const
// reference.
class IDynamicPropertyValue;
} // namespace Velmo::DataModel::Objects

// The interface ids of the model-object interfaces: the one list that dynamic objects,
// metadata factories and proxies key interfaces by. Ids are compared byte for byte, so the
// case of every hexadecimal digit is part of the id.
namespace Velmo::DataModel::InterfaceIds
{
// Each constant is an array of 39 chars: 38 for the braced id and one for the terminator. As they
// all share that type, swapping two of them still compiles and shows only when a lookup gives the
// wrong interface. A new entry needs a string that no other entry uses.
inline constexpr char ConstObjectInfo[] = "{F72B56FD-F79E-4C90-9E81-D9C03EF13B48}";
inline constexpr char ConstAction[] = "{4C631B07-8FDD-4987-9124-736B79C0F3E0}";
// The lower-case a in 4a83 must stay: compared byte for byte, 4A83 is a different id and a lookup
// with it would miss.
inline constexpr char CaptureParam[] = "{0EDF723E-2CF6-4a83-A57A-8BEA35A7C866}";
// The read-only interface has an id of its own, so a lookup for ConstCaptureParam does not match
// an entry keyed by CaptureParam, and the reverse.
inline constexpr char ConstCaptureParam[] = "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}";
inline constexpr char CaptureString[] = "{1D41C51D-D802-4836-BFC9-14D33EDE6974}";
inline constexpr char ConstCaptureString[] = "{30196F3F-B5D5-4571-930A-83D3F0E32D16}";
inline constexpr char CaptureCurve[] = "{AED469E0-03FF-49c1-B1C6-EE8EFB1A691B}";
inline constexpr char ConstCaptureCurve[] = "{AAFF14E1-90D5-4e7b-96A5-FB6FE8A42F04}";
inline constexpr char CaptureSurface[] = "{98B642F9-935C-4f63-94FD-66A23E6E11B2}";
inline constexpr char ConstCaptureSurface[] = "{72BCFC64-1048-4321-BA13-3A56808BD2F3}";
inline constexpr char CaptureCustomProperty[] = "{D6F430BF-27F2-4412-95D9-BFCACAB3FDDD}";
inline constexpr char ConstCaptureCustomProperty[] = "{3DBC9638-F75F-40c4-866D-74377031ECC8}";
inline constexpr char ValueChangedEventProvider[] = "{DC3A7CEB-F679-4717-9E05-43AA308C0208}";
inline constexpr char EventProvider[] = "{BC06277B-720E-490E-A863-C52138618F0B}";
inline constexpr char ConstCapture[] = "{40047891-EDD1-426A-877A-93CEEF991585}";
inline constexpr char Capture[] = "{34B7CD13-56B2-453F-95B4-15D0EC4D71FE}";
// No type is bound below to the ids from here to DynamicPropertyValueSaver, so code has to name
// these constants directly instead of going through the specializations in this header.
inline constexpr char ConstCollection[] = "{678763D0-382C-4946-A1B9-5F13ACD72127}";
inline constexpr char Collection[] = "{933F7F5A-E9E7-41f1-BD26-D139A3175F33}";
inline constexpr char ConstObjectsGroup[] = "{0779F8E6-34E0-4DA5-9307-ECC37BE0FA8A}";
inline constexpr char ObjectsGroup[] = "{12663D68-42B5-49C5-B0FD-980E2E9CC844}";
inline constexpr char FileLoader[] = "{8F8BF8FC-C260-4D18-9054-A725DBF8F679}";
inline constexpr char FileSaver[] = "{E706244D-E092-4670-BF22-3556D6B36683}";
inline constexpr char DynamicPropertyValueLoader[] = "{B65A11D7-5588-436B-9418-4E0C965068B1}";
inline constexpr char DynamicPropertyValueSaver[] = "{07868611-591A-4A07-8231-FCC096AFD03C}";
inline constexpr char ValueSerialize[] = "{953AB8FA-6848-432F-8E73-D4F694BF659F}";
inline constexpr char ValueDeSerialize[] = "{D1F0A0F3-3AD5-4A22-8010-78E0372FD076}";
inline constexpr char ValueSerializable[] = "{4D6801CB-A793-4C49-ABD4-A1DC158287FA}";
inline constexpr char DynamicObject[] = "{D8677D56-C42F-4831-BB39-F0F1036244A9}";
inline constexpr char RefreshTime[] = "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}";
inline constexpr char SkinModel[] = "{B016A005-F4AF-4481-90F5-E26269045BAE}";
inline constexpr char Widget[] = "{38101C8C-BF9A-4DC9-A467-2ED34D14D7CB}";

// Proxy interfaces of the five value kinds (writable, then read-only).
inline constexpr char CaptureParamProxy[] = "{A8AA2B66-EB69-4C72-9AC9-37369F16311C}";
// The proxies run param, curve, surface, string, custom property, while the ids above run param,
// string, curve, surface, custom property; pair them by name, not by position.
inline constexpr char CaptureCurveProxy[] = "{7DA8231B-9D60-4743-AF67-5D5DF1D40180}";
inline constexpr char CaptureSurfaceProxy[] = "{2492DF0E-0252-4F8E-9EBA-88F489CF775E}";
inline constexpr char CaptureStringProxy[] = "{F1B8BEA2-6A67-4A55-8861-D6F8FC80CB85}";
inline constexpr char CaptureCustomPropertyProxy[] = "{2224A92F-9E26-465A-910E-FEF1186B5FF1}";
// The read-only proxies repeat the kind order of the writable ones. A proxy does not share the id
// of the interface it is named after: this one starts with BAC12AE3, ConstCaptureParam with
// 99671D9A.
inline constexpr char ConstCaptureParamProxy[] = "{BAC12AE3-7DDA-424B-A108-5576161281A6}";
inline constexpr char ConstCaptureCurveProxy[] = "{C4A61C8A-65F0-4933-8949-A12FDCE557FD}";
inline constexpr char ConstCaptureSurfaceProxy[] = "{91338A77-B291-40CF-8C1F-05E09722D0B5}";
inline constexpr char ConstCaptureStringProxy[] = "{38FB6757-9CDB-44F1-AAF0-873477AE0819}";
inline constexpr char ConstCaptureCustomPropertyProxy[] = "{EF6F657A-84DA-4B14-B207-16850C0956A4}";
} // namespace Velmo::DataModel::InterfaceIds

namespace Velmo::DataModel
{
// The interfaces of the five value kinds by their usual names.
using IConstCaptureParam = TIConstCaptureObject<double, Objects::IConstParamInfo>;
using ICaptureParam = TICaptureObject<double, Objects::IConstParamInfo>;
using IConstCaptureString = TIConstCaptureObject<const char*, Objects::IConstStringInfo>;
using ICaptureString = TICaptureObject<const char*, Objects::IConstStringInfo>;
using IConstCaptureCurve = TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using ICaptureCurve = TICaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;
using IConstCaptureSurface = TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using ICaptureSurface = TICaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
using IConstCaptureCustomProperty =
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
using ICaptureCustomProperty =
    TICaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
} // namespace Velmo::DataModel

namespace Velmo::Runtime
{
// Type must not contain a bare comma, because the preprocessor would split it into two arguments;
// a capture template written out with its value and info types cannot be passed, but its alias
// can. Get returns a string with static lifetime, so callers never free it. A specialization must
// be declared before any use that would instantiate the template for that type, so code asking for
// one of these ids has to include this header first.
#define VELMO_MODEL_INTERFACE_ID(Type, Id)                                                                        \
    template <>                                                                                                   \
    struct TInterfaceId<Type>                                                                                     \
    {                                                                                                             \
        static const char* Get() noexcept { return Id; }                                                         \
    };
// The value kinds also give their type-record names.
#define VELMO_MODEL_INTERFACE(Type, Id, Name)                                                                     \
    VELMO_MODEL_INTERFACE_ID(Type, Id)                                                                            \
    template <>                                                                                                   \
    struct TInterfaceName<Type>                                                                                   \
    {                                                                                                             \
        static const char* Get() noexcept { return Name; }                                                       \
    };

// For ICaptureParam the macro makes TInterfaceId return the string starting with {0EDF723E and
// TInterfaceName return "ICaptureParam". The name is a separate literal, so renaming an alias does
// not change it. Each type may be listed once, as a second entry would redefine its specialization
// and fail to compile. The Core and Serialization interfaces at the end use the id-only macro and
// get no TInterfaceName here.
VELMO_MODEL_INTERFACE(DataModel::IConstCaptureParam, DataModel::InterfaceIds::ConstCaptureParam, "IConstCaptureParam")
VELMO_MODEL_INTERFACE(DataModel::ICaptureParam, DataModel::InterfaceIds::CaptureParam, "ICaptureParam")
VELMO_MODEL_INTERFACE(DataModel::IConstCaptureString, DataModel::InterfaceIds::ConstCaptureString, "IConstCaptureString")
VELMO_MODEL_INTERFACE(DataModel::ICaptureString, DataModel::InterfaceIds::CaptureString, "ICaptureString")
VELMO_MODEL_INTERFACE(DataModel::IConstCaptureCurve, DataModel::InterfaceIds::ConstCaptureCurve, "IConstCaptureCurve")
VELMO_MODEL_INTERFACE(DataModel::ICaptureCurve, DataModel::InterfaceIds::CaptureCurve, "ICaptureCurve")
VELMO_MODEL_INTERFACE(DataModel::IConstCaptureSurface, DataModel::InterfaceIds::ConstCaptureSurface,
                      "IConstCaptureSurface")
VELMO_MODEL_INTERFACE(DataModel::ICaptureSurface, DataModel::InterfaceIds::CaptureSurface, "ICaptureSurface")
VELMO_MODEL_INTERFACE(DataModel::IConstCaptureCustomProperty, DataModel::InterfaceIds::ConstCaptureCustomProperty,
                      "IConstCaptureCustomProperty")
VELMO_MODEL_INTERFACE(DataModel::ICaptureCustomProperty, DataModel::InterfaceIds::CaptureCustomProperty,
                      "ICaptureCustomProperty")
VELMO_MODEL_INTERFACE_ID(Core::IValueChangedEventProvider, DataModel::InterfaceIds::ValueChangedEventProvider)
VELMO_MODEL_INTERFACE_ID(Core::IEventProvider, DataModel::InterfaceIds::EventProvider)
VELMO_MODEL_INTERFACE_ID(Core::IRefreshTime, DataModel::InterfaceIds::RefreshTime)
VELMO_MODEL_INTERFACE_ID(Core::IConstCapture, DataModel::InterfaceIds::ConstCapture)
VELMO_MODEL_INTERFACE_ID(Core::ICapture, DataModel::InterfaceIds::Capture)
VELMO_MODEL_INTERFACE_ID(Serialization::IValueSerialize, DataModel::InterfaceIds::ValueSerialize)
VELMO_MODEL_INTERFACE_ID(Serialization::IValueDeSerialize, DataModel::InterfaceIds::ValueDeSerialize)
VELMO_MODEL_INTERFACE_ID(Serialization::IValueSerializable, DataModel::InterfaceIds::ValueSerializable)

#undef VELMO_MODEL_INTERFACE
#undef VELMO_MODEL_INTERFACE_ID
} // namespace Velmo::Runtime
