/*
 * Joins the reading and writing stream interfaces so that one object can offer both.
 */
#pragma once

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

class IReadWriteDataStream : public virtual IReadDataStream, public virtual IWriteDataStream
{
};

} // namespace Velmo::Serialization
