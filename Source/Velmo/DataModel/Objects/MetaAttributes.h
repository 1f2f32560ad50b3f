#pragma once

#include <string>

#include "Velmo/DataModel/DataModelPersistencyPolicyInterface.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/ValueSerializable.h"
#include "Velmo/Serialization/WriteDataStream.h"

// Saving and restoring model objects together with their metadata, and the attribute
// queries used across the program. A stream's context (GetContext) is a
// Containers::IConstNamedAttributes or null. A null policy permits everything. Missing
// metadata, attributes or interfaces are never errors: they take the defaults.
namespace Velmo::DataModel
{

// Reads a metadata attribute through a read-only proxy; false when absent (null metadata
// included).
bool ReadParamAttribute(const Runtime::INamedObjectsFactory* metadata, const char* name, double& value);
bool ReadStringAttribute(const Runtime::INamedObjectsFactory* metadata, const char* name, std::string& value);

// Writes the object's metadata under `name` + ".meta" (the qualifying attributes only; no
// object at all when none qualifies) and tells whether the object's value is to be written.
bool SaveMetadata(Serialization::IWriteDataStream& stream, const char* name, const IConstObjectInfo* object,
                  const IDataModelPersistencyPolicy* policy);
// Reads the metadata back from `name` + ".meta", then tells whether the object's value is to
// be read (the attributes just read take part in that decision). A ".meta" object missing
// from a full stream makes each qualifying attribute apply its missing-value rule.
bool RestoreMetadata(const Serialization::IReadDataStream& stream, const char* name, const IConstObjectInfo* object,
                     const IDataModelPersistencyPolicy* policy);

// One value, written or read under `name` of the stream.
bool WriteValue(Serialization::IWriteDataStream& stream, const char* name, const Serialization::IValueSerialize& value);
bool ReadValue(const Serialization::IReadDataStream& stream, const char* name, Serialization::IValueDeSerialize& value);

// False when the object lacks its value interface or the value write/read fails; true when
// the policy kept the value out.
bool SaveObjectWithMetadata(Serialization::IWriteDataStream& stream, const char* name, Runtime::IDynamicObject& object,
                            const IDataModelPersistencyPolicy* policy);
bool RestoreObjectWithMetadata(const Serialization::IReadDataStream& stream, const char* name,
                               Runtime::IDynamicObject& object, const IDataModelPersistencyPolicy* policy);

// Every object of the dictionary under its id; true only when every object succeeded (a
// failing object does not stop the others). Restoring takes the objects with a persistence
// priority first.
bool SaveObjectsWithMetadata(Serialization::IWriteDataStream& stream,
                             const Runtime::IConstDynamicObjectsDictionary& objects,
                             const IDataModelPersistencyPolicy* policy);
bool RestoreObjectsWithMetadata(const Serialization::IReadDataStream& stream,
                                const Runtime::IConstDynamicObjectsDictionary& objects,
                                const IDataModelPersistencyPolicy* policy);

// False only when "persistent" is present and not above 0.
bool IsPersistent(const IConstObjectInfo& object);
// "read_only" above 0.
bool IsReadOnly(const IConstObjectInfo& object);
// "is_reference" above 0.
bool IsReference(const IConstObjectInfo& object);
// The object's descriptor has "persistence_priority" above 0.
bool HasPersistencePriority(Runtime::IDynamicObject& object);
// The "locked" attribute as a writable param proxy, or null; the caller destroys it.
ICaptureParam* GetLockedAttribute(const Runtime::INamedObjectsFactory* metadata);
// Sets the object to its descriptor's default, for every writable kind it answers; false
// when it answers none.
bool ResetToDefaults(Runtime::IDynamicObject& object);

} // namespace Velmo::DataModel
