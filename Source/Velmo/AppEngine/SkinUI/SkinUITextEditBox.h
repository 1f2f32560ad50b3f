#pragma once

// TEXT_EDIT_BOX: a native edit box bound to a writable string, with its colours, edges, font and
// change-on-type setting. Loading thread only.

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}

namespace Velmo::AppEngine::SkinUI
{

bool StartTextEditBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers it with the handler's parser.
void RegisterTextEditBoxStartHandler(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
