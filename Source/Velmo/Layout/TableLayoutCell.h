#pragma once

#include <list>

#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Layout/BaseGroupLayoutCell.h"

namespace Velmo::Layout
{

// One row of a table, as its users see it.
class ITableLayoutRow
{
public:
    // Asks the row's table to remove and destroy the row.
    virtual void Remove() = 0;
    virtual ~ITableLayoutRow() = default;
};

// Lays its cells out in a grid of rows. Column widths are the widest shown cell of each
// column (hidden cells take no column); row heights the tallest cell of each row unless the
// row has a fixed or relative height; rows and cells can stretch. `AddChild` fills the current
// row. GUI thread only; not copyable.
class CTableLayoutCell : public CBaseGroupLayoutCell
{
public:
    struct CRowOptions
    {
        double relativeHeight = -1.0; // fraction of the inner height when >= 0 (and not fixed)
        int32_t fixedHeight = -1;     // the row's height when >= 0
        double stretch = 0.0;         // share of the free height
    };

    class CRow : public ITableLayoutRow
    {
    public:
        CRow(CTableLayoutCell* table, const CRowOptions& options);
        // Stops listening to the cells' options and deletes the owned cells.
        ~CRow() override;
        CRow(const CRow&) = delete;
        CRow& operator=(const CRow&) = delete;

        void Remove() override;

    private:
        friend class CTableLayoutCell;
        std::list<CLayoutElement> m_cells;
        double m_relativeHeight;
        int32_t m_fixedHeight;
        double m_stretch;
        int32_t m_cellCount = 0;
        CTableLayoutCell* m_table;
    };

    CTableLayoutCell(int explicitWidth, int explicitHeight, int hMargin, int vMargin, int columnSpacing,
                     int rowSpacing);
    ~CTableLayoutCell() override;

    // A new row before the row insertion point; it becomes the current row, which the
    // following `AddChild` calls fill.
    ITableLayoutRow* AddRow(const CRowOptions& options);
    virtual void RemoveRow(ITableLayoutRow* row);
    // Null or a foreign row: no current row, and `AddRow` inserts at the beginning.
    virtual void SetCurrentRow(ITableLayoutRow* row);
    virtual ITableLayoutRow* GetCurrentRow() const;
    // The largest cell count of the rows, 0 without rows.
    void RecomputeColumnCount();

    int GetColumnCount() const { return m_columnCount; }
    int GetRowCount() const { return m_rowCount; }

    // ILayoutCell
    void RemoveAllChildren() override;
    void UpdateVisibility() override;
    void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) override;
    void SetLayoutEnabled(bool enable, bool update) override;
    bool EnableNotifications(bool enable) override;

    // IGroupLayoutCell
    ILayoutOptions* AddChild(ILayoutCell* child, const CLayoutOptions& options, int ownership) override;
    void RemoveChild(ILayoutCell* child, bool destroy) override;
    void SetInsertPosition(ILayoutCell* after) override;
    ILayoutCell* GetInsertPosition() const override;
    std::vector<ILayoutCell*> GetChildren() const override;

    void ComputeContentSize(bool measureChildren) override;

private:
    using Rows = std::list<CRow*>;
    using Cells = std::list<CLayoutElement>;
    using IntVector = Core::TNCDynamicVector<int, Core::CStepGrowthStrategy>;

    template <class F>
    void ForEachCell(F&& visit);
    CRow* CurrentRow() const;
    Rows::iterator FindRow(const ITableLayoutRow* row);
    void MoveCellInsertToEnd();
    void PlaceGrid(const Core::C2DDoublePoint& origin);
    static void Resize(IntVector& vector, int count);

    int32_t m_columnSpacing;
    int32_t m_rowSpacing;
    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    IntVector m_columnWidths;
    IntVector m_rowHeights;
    Rows m_rows;
    Cells::iterator m_cellInsert;
    Rows::iterator m_rowInsert;
};

} // namespace Velmo::Layout
