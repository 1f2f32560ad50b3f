#pragma once

namespace Velmo::AppEngine
{

class CSkinModelFactory;
class ISkinModel;

// Registers the model's own action types in the factory's built-in registry, in this order:
// "PCAnalyze", "PCSynthesize", "PCProject", "ScanDirectory", "Sequence", "LoadURL" (each a
// new factory the registry owns).
void RegisterModelActionFactories(CSkinModelFactory& factory);

// Gives a skin model without a script engine factory the script engine's, so that its
// script elements get an engine. Null: nothing.
void RegisterScriptEngineFactory(ISkinModel* model);

} // namespace Velmo::AppEngine
