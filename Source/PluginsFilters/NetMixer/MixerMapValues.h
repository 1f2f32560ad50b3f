#pragma once

// The values of the mixer's "Params Map" and "MIDI Map" custom properties.
// CParamsMappingTable: per macro, the hosted plug-in parameters it drives, each as (plug-in
// slot, parameter index, minimum, maximum) in the plug-in's position range 0..1.
// CMIDIRoutingTableValue: the routing table of the mixer's MIDI router, by default one
// connection from router port 0 to every MIDI slot.
//
// Plain values: one thread at a time; the mixer holds a reference to the current one. Both
// serialize as one binary block, checked entry by entry when read back.

#include <string>
#include <vector>

#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio::PluginHost
{

class CParamsMappingTable : public DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char InterfaceId[] = "{D0A22DA4-83B1-4dd4-A037-7509D066EE26}";
    static constexpr char TypeId[] = "ParamsMappingTable";
    // Caps on what a stored table may hold.
    static constexpr int MaxMacros = 256;
    static constexpr int MaxMappings = 4096;

    struct SMapping
    {
        int slot = -1;
        int param = -1;
        double minimum = 0.0;
        double maximum = 1.0;
        bool operator==(const SMapping&) const = default;
    };

    int GetMacrosCount() const { return int(macros.size()); }
    const std::vector<SMapping>& GetMappings(int macro) const { return macros[size_t(macro)]; }
    // Grows the table to reach `macro`; false for a negative macro or beyond the caps.
    bool AddMapping(int macro, const SMapping& mapping);

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    IDynamicPropertyValue* Clone() const override { return new CParamsMappingTable(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return TypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A malformed block leaves the table unchanged and answers false.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::vector<std::vector<SMapping>> macros;
};

class CMIDIRoutingTableValue : public DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char InterfaceId[] = "{8AEA2701-2745-4DF5-A676-A38410DC2723}";
    static constexpr char TypeId[] = "MIDIRoutingTable";
    static constexpr int MaxConnections = 4096;

    MIDI::CMIDIRoutingTable table;

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    IDynamicPropertyValue* Clone() const override { return new CMIDIRoutingTableValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return TypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
};

} // namespace Velmo::Audio::PluginHost
