/*
 * Joins writing and reading into one base, with virtual inheritance avoiding duplicates.
 */
#pragma once

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Serialization {

class ISerializable : public virtual ISerialize, public virtual IDeSerialize
{
};

} // namespace Velmo::Serialization
