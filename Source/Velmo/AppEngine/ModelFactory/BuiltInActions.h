#pragma once

namespace Velmo::AppEngine
{

class CSkinModelFactory;

// Registers the model's own action types in the factory's built-in registry, in this order:
// "PCAnalyze", "PCSynthesize", "PCProject", "ScanDirectory", "Sequence", "LoadURL" (each a
// new factory the registry owns).
void RegisterModelActionFactories(CSkinModelFactory& factory);

} // namespace Velmo::AppEngine
