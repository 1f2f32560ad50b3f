#pragma once

// The value of the mixer's "Params Map" custom property: for each control of the mixer (row
// r for control r), the hosted plug-in parameters the control drives, each with the part of
// the parameter's normalized range that the control covers. Editors change copies and set
// them as the property's new value; the processing thread reads the table it holds. No lock.

#include <vector>

#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio::PluginHost
{

class CParamsMappingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{D0A22DA4-83B1-4dd4-A037-7509D066EE26}";
    // Most rows, and entries per row, read from a stream.
    static constexpr int MaxRows = 4096;
    static constexpr int MaxEntries = 4096;

    struct PluginParamIndex
    {
        // Slot index of the hosted plug-in ("dsp.input_property" + N).
        int pluginPropIndex = -1;
        // Index among the plug-in's input parameters.
        int paramIndex = -1;
        // Normalized parameter positions at 0 % and 100 % of the control.
        double min = 0.0;
        double max = 1.0;

        bool operator==(const PluginParamIndex&) const = default;
    };

    class PluginParamIndexes
    {
    public:
        // Appends (slot, param, 0, 1) unless that pair is present.
        void AddParamIndex(int pluginPropIndex, int paramIndex);
        // Removes every entry of the pair; true when one was removed. Order is kept.
        bool RemoveParamIndex(int pluginPropIndex, int paramIndex);
        // Removes every entry of the slot; true when one was removed. Order is kept.
        bool RemovePluginParamIndexes(int pluginPropIndex);
        bool IsEmpty() const { return entries.empty(); }
        int GetCount() const { return int(entries.size()); }
        const PluginParamIndex& GetAt(int index) const { return entries[size_t(index)]; }
        PluginParamIndex& GetAt(int index) { return entries[size_t(index)]; }

        bool operator==(const PluginParamIndexes&) const = default;

        std::vector<PluginParamIndex> entries;
    };

    explicit CParamsMappingTable(int rows = 0) : rows(size_t(rows > 0 ? rows : 0)) {}
    CParamsMappingTable(const CParamsMappingTable& other) : rows(other.rows) {}
    CParamsMappingTable& operator=(const CParamsMappingTable& other)
    {
        rows = other.rows;
        return *this;
    }

    int GetRowsCount() const { return int(rows.size()); }
    const PluginParamIndexes& GetRow(int index) const { return rows[size_t(index)]; }
    PluginParamIndexes& GetRow(int index) { return rows[size_t(index)]; }
    // New rows are empty; surplus rows are dropped.
    void SetRowsCount(int count) { rows.resize(size_t(count > 0 ? count : 0)); }

    IDynamicPropertyValue* Clone() const override { return new CParamsMappingTable(*this); }
    // Same rows with the same entries in the same order.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    // "map" / "mCount" and "m<n>" rows, each "pCount" and "p<n>" entries.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Also reads the older form of a row holding one entry directly.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::vector<PluginParamIndexes> rows;
};

} // namespace Velmo::Audio::PluginHost
