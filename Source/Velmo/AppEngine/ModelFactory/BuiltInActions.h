#pragma once

namespace Velmo::AppEngine
{

class ISkinModel;

// Gives a skin model without a script engine factory the script engine's, so that its
// script elements get an engine. Null: nothing.
void RegisterScriptEngineFactory(ISkinModel* model);

} // namespace Velmo::AppEngine
