/*
 * Records a model's states as a chain of snapshots and moves a current position along it.
 * SaveState writes the model against the current snapshot, drops the steps after it and appends
 * the new one; Undo and Redo have the model read the neighbouring snapshot and move the position
 * only if that succeeds. CanUndo and CanRedo are noted before a change, so that events fire only
 * when an answer may have flipped.
 */
#include "Velmo/Serialization/IncrementalHistoryManager.h"

#include <cstdio>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Serialization {

CIncrementalHistoryManager::CIncrementalHistoryManager(ISerializable* model) : m_model(model)
{
    m_context.SetValue("ApplicativeContext", "Undo");
}

CIncrementalHistoryManager::~CIncrementalHistoryManager()
{
    // Empties the history while m_context still exists, because the snapshots were given a pointer
    // to it.
    CIncrementalHistoryManager::Clear();
}

const void* CIncrementalHistoryManager::GetContextPointer() const
{
    // Converted to the interface before it becomes a void pointer, so that a reader can cast it
    // back to exactly that type.
    return static_cast<const Containers::IConstNamedAttributes*>(&m_context);
}

bool CIncrementalHistoryManager::CanRedo() const
{
    return !m_snapshots.empty() && m_current + 1 < static_cast<int>(m_snapshots.size());
}

bool CIncrementalHistoryManager::CanUndo() const
{
    return !m_snapshots.empty() && m_current > 0;
}

void CIncrementalHistoryManager::DestroyAfter(int index)
{
    // Newest first, so that no snapshot outlives the base it was made on.
    while (static_cast<int>(m_snapshots.size()) > index + 1)
        m_snapshots.pop_back();
}

bool CIncrementalHistoryManager::Restore(const CIncrementalMemDataObject& from, const CIncrementalMemDataObject& to)
{
    if (m_restoreDifferences)
    {
        CIncrementalMemDataObject differences(GetContextPointer());
        // Only a snapshot and its direct base can be compared; for other pairs the model reads the
        // whole target.
        if (from.ComputeDifferences(to, differences))
            return m_model->DeSerialize(differences);
    }
    return m_model->DeSerialize(to);
}

void CIncrementalHistoryManager::SaveState()
{
    const bool couldRedo = CanRedo();
    const bool couldUndo = CanUndo();
    if (m_model == nullptr || m_maxCount == 0)
        return;

    CIncrementalMemDataObject* base = m_snapshots.empty() ? nullptr : m_snapshots[m_current].get();
    auto snapshot = std::make_unique<CIncrementalMemDataObject>(base, false, GetContextPointer());
    m_model->Serialize(*snapshot);
    // Returning before DestroyAfter keeps the redo steps when nothing changed.
    if (snapshot->IsUnchanged())
        return;

    DestroyAfter(m_current);
    m_snapshots.push_back(std::move(snapshot));
    m_current = static_cast<int>(m_snapshots.size()) - 1;

    // With a limit of 3, a fourth snapshot pushes out the oldest and the position goes from 3 back
    // to 2.
    if (m_maxCount > 0 && static_cast<int>(m_snapshots.size()) > m_maxCount)
    {
        // The new oldest keeps complete values: they are shared, not referred to.
        m_snapshots[1]->SetBase(nullptr);
        m_snapshots.pop_front();
        if (m_current > 0)
            --m_current;
    }

    m_stateSaved.Notify();
    if (!couldUndo && CanUndo())
        m_undoChanged.Notify();
    if (couldRedo)
        m_redoChanged.Notify();
}

void CIncrementalHistoryManager::Undo()
{
    if (!CanUndo() || m_model == nullptr)
        return;
    const bool couldRedo = CanRedo();
    m_restoring = true;
    if (Restore(*m_snapshots[m_current], *m_snapshots[m_current - 1]))
    {
        // Moved before the events, so that handlers see the new answers. With three snapshots,
        // going from index 2 to 1 fires only the redo event, and going on to 0 only the undo
        // event.
        --m_current;
        if (!CanUndo())
            m_undoChanged.Notify();
        if (!couldRedo)
            m_redoChanged.Notify();
    }
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "undo failed: the model could not read its previous state; the history stays at step %d", m_current);
    m_restoring = false;
}

void CIncrementalHistoryManager::Redo()
{
    if (!CanRedo() || m_model == nullptr)
        return;
    const bool couldUndo = CanUndo();
    m_restoring = true;
    if (Restore(*m_snapshots[m_current], *m_snapshots[m_current + 1]))
    {
        ++m_current;
        if (!CanRedo())
            m_redoChanged.Notify();
        if (!couldUndo)
            m_undoChanged.Notify();
    }
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "redo failed: the model could not read its next state; the history stays at step %d", m_current);
    m_restoring = false;
}

void CIncrementalHistoryManager::UpdateState()
{
    if (m_model == nullptr)
        return;
    if (m_snapshots.empty())
    {
        SaveState();
        return;
    }
    CIncrementalMemDataObject& snapshot = *m_snapshots[m_current];
    // Later snapshots keep the values they shared with this one, because each holds its own
    // reference.
    snapshot.Clear();
    snapshot.ResetUnchanged();
    m_model->Serialize(snapshot);
}

void CIncrementalHistoryManager::Clear()
{
    const bool couldRedo = CanRedo();
    const bool couldUndo = CanUndo();
    // Index -1 leaves no snapshot, so both queries answer false from here on.
    DestroyAfter(-1);
    m_current = -1;
    if (couldRedo)
        m_redoChanged.Notify();
    if (couldUndo)
        m_undoChanged.Notify();
}

} // namespace Velmo::Serialization
