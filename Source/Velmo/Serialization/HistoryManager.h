#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Serialization {

// Undo and redo over saved states of one model. Called from one thread at a time.
class IHistoryManager
{
public:
    virtual bool CanRedo() const = 0;
    virtual bool CanUndo() const = 0;
    // Moves to the next state and has the model read it.
    virtual void Redo() = 0;
    // Moves to the previous state and has the model read it.
    virtual void Undo() = 0;
    // Stores the model's present state as a new step after the current one.
    virtual void SaveState() = 0;
    // Rewrites the current state from the model without adding a step.
    virtual void UpdateState() = 0;
    // Forgets every state.
    virtual void Clear() = 0;
    // True while Undo or Redo has the model read itself, so that the owner can tell the
    // model's change events of a restore from user changes.
    virtual bool IsRestoring() const = 0;
    // Fired when CanRedo may have changed.
    virtual Core::IEventProvider& GetRedoChangedEvent() = 0;
    // Fired when CanUndo may have changed.
    virtual Core::IEventProvider& GetUndoChangedEvent() = 0;
    virtual ~IHistoryManager() = default;
};

} // namespace Velmo::Serialization
