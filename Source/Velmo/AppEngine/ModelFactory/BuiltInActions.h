#pragma once

namespace Velmo::AppEngine
{

class ISkinModel;

// Gives a skin model the script engine's factory, in place of any it had, so that its
// script elements get an engine. Null: nothing.
void RegisterScriptEngineFactory(ISkinModel* model);

} // namespace Velmo::AppEngine
