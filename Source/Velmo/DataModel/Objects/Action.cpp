/*
 * Runs a held command between two running-changed notifications, provided the action is enabled
 * and has a command. A counter spans nested runs, so only the outermost one notifies.
 */
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::DataModel::Objects
{

CAction::CAction(Core::ICommand* command, int ownership) : m_command(command, ownership)
{
}

CAction::~CAction() = default;

void CAction::Execute()
{
    if (!m_enabled || m_command.object == nullptr)
        return;
    // The count rises before the notification, so listeners read IsRunning() as true; a nested run
    // takes it from 1 to 2 and back to 1 silently.
    if (m_runningCount++ == 0)
        m_runningChangedEvent.Notify();
    // Read again: a listener of the start may have disconnected the action.
    if (Core::ICommand* command = m_command.object)
        command->Execute();
    if (m_runningCount-- == 1)
        m_runningChangedEvent.Notify();
}

void CAction::Enable(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_enableChangedEvent.Notify();
}

void CAction::Disconnect()
{
    m_command.Set(nullptr, 0);
}

void CAction::SetCommand(Core::ICommand* command, int ownership)
{
    m_command.Set(command, ownership);
}

} // namespace Velmo::DataModel::Objects
