/*
 * Joins value-only saving and restoring into one base, with virtual inheritance avoiding
 * duplicates.
 */
#pragma once

#include "Velmo/Serialization/ValueDeSerialize.h"
#include "Velmo/Serialization/ValueSerialize.h"

namespace Velmo::Serialization {

class IValueSerializable : public virtual IValueSerialize, public virtual IValueDeSerialize
{
};

} // namespace Velmo::Serialization
