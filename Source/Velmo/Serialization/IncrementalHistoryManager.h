#pragma once

#include <deque>
#include <memory>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Serialization/HistoryManager.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Serialization {

// Undo history of one model kept as snapshots of its written state, oldest first. Each
// snapshot is written against the one before it, so unchanged values are shared rather than
// copied. Every snapshot is written and read under the context {"ApplicativeContext" =
// "Undo"} (an IConstNamedAttributes behind GetContext), so that the model can leave objects
// out of the history. With difference restore, Undo and Redo let the model read only the
// values that differ between the two steps, from a partial stream in which a value removed
// between them is a removal marker (CIncrementalMemDataObject::IsRemoved).
// No lock: the owner calls it from one thread at a time. Not copyable.
class CIncrementalHistoryManager : public virtual IHistoryManager
{
public:
    // The model is not owned and may be null (then only the queries and Clear do anything).
    explicit CIncrementalHistoryManager(ISerializable* model);
    CIncrementalHistoryManager(const CIncrementalHistoryManager&) = delete;
    CIncrementalHistoryManager& operator=(const CIncrementalHistoryManager&) = delete;
    // Clears the history as Clear does, events included.
    ~CIncrementalHistoryManager() override;

    bool CanRedo() const override;
    bool CanUndo() const override;
    // A restore that the model reports as failed leaves the position where it was (and
    // fires nothing): the position then still names the last state that was fully restored
    // or saved, and a later SaveState records what the model holds.
    void Redo() override;
    void Undo() override;
    // Adds a step only when the model wrote something that differs from the current
    // snapshot; drops the redo part, and the oldest snapshot beyond the maximum count.
    void SaveState() override;
    void UpdateState() override;
    void Clear() override;
    bool IsRestoring() const override { return m_restoring; }
    Core::IEventProvider& GetRedoChangedEvent() override { return m_redoChanged; }
    Core::IEventProvider& GetUndoChangedEvent() override { return m_undoChanged; }

    // Fired after a new snapshot was stored.
    virtual Core::IEventProvider& GetStateSavedEvent() { return m_stateSaved; }

    // Most snapshots kept: -1 (as any negative count) for no limit, 0 switches the history
    // off. A lower limit is reached step by step, one snapshot dropped per later SaveState.
    void SetMaxCount(int maxCount) { m_maxCount = maxCount; }
    int GetMaxCount() const { return m_maxCount; }
    void SetRestoreDifferences(bool restoreDifferences) { m_restoreDifferences = restoreDifferences; }

    int GetCount() const { return static_cast<int>(m_snapshots.size()); }
    // Index of the current snapshot from the oldest, -1 when empty.
    int GetCurrentIndex() const { return m_current; }

private:
    const void* GetContextPointer() const;
    // Has the model read snapshot `to` coming from snapshot `from`; the model's result.
    bool Restore(const CIncrementalMemDataObject& from, const CIncrementalMemDataObject& to);
    void DestroyAfter(int index);

    std::deque<std::unique_ptr<CIncrementalMemDataObject>> m_snapshots;
    int m_current = -1;
    ISerializable* m_model;
    Core::CEventProvider m_undoChanged;
    Core::CEventProvider m_redoChanged;
    Core::CEventProvider m_stateSaved;
    Containers::CNamedAttributes m_context;
    int m_maxCount = -1;
    bool m_restoreDifferences = false;
    bool m_restoring = false;
};

} // namespace Velmo::Serialization
