#pragma once

// The module's built-in effects offered as plug-ins of their own: one SharedAudioPluginFactory
// per row, registered in the object registry under the row's class id and the IAudioPlugin
// interface id.
//
// Threads: RegisterBuiltInPlugins runs at module start-up, UnregisterBuiltInPlugins at unload;
// a concurrent first call of either waits for the other. The row views may be read anytime.

// Registers every row not registered yet, in the table's order; true when every row is
// registered. A row whose first registration failed (its ids already taken) is not retried;
// later rows are still registered.
bool RegisterBuiltInPlugins(const char* productName, int maxChannelsCount);

// Removes every registered row from the registry (in reverse order) and deletes its factory.
void UnregisterBuiltInPlugins();

// The rows: how many, and each one's class id and component folder.
int GetBuiltInPluginsCount();
const char* GetBuiltInPluginClassId(int row);
const char* GetBuiltInPluginFolder(int row);
