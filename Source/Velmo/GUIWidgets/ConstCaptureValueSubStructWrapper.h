#pragma once

// Exposes one field of a small value that an owner's getter returns (a colour component, the
// x of a point, the width of a size) as a read-only param. Without the owner or either getter
// the descriptor's default is read. See TConstCaptureValueWrapper for events, capture and
// Disconnect.

#include "Velmo/GUIWidgets/ConstCaptureValueWrapper.h"

namespace Velmo::DataModel
{

template <class Owner, class InfoI, class InfoC, class SubStruct, class FieldT>
class TConstCaptureValueSubStructWrapper : public Detail::TWrapperBase<Owner, InfoI, InfoC>
{
    using Base = Detail::TWrapperBase<Owner, InfoI, InfoC>;
    static_assert(std::is_same_v<typename Base::ModelT, double>, "sub-structure fields are params");

public:
    using StructGetter = SubStruct (Owner::*)() const;
    // A plain function: the field accessors belong to the creators (a colour's red as 0..1).
    using FieldGetter = FieldT (*)(const SubStruct&);

    TConstCaptureValueSubStructWrapper(Owner* owner, StructGetter structGetter, FieldGetter fieldGetter,
                                       Core::IEventProvider* changedEvent = nullptr,
                                       Core::IConstCapture* capture = nullptr)
        : Base(owner, changedEvent, capture), structGetter(structGetter), fieldGetter(fieldGetter)
    {
    }

    double GetValue() const override
    {
        if (!this->owner || !structGetter || !fieldGetter)
            return this->Default();
        const SubStruct copy = (this->owner->*structGetter)();
        return static_cast<double>(fieldGetter(copy));
    }

protected:
    StructGetter structGetter;
    FieldGetter fieldGetter;
};

} // namespace Velmo::DataModel
