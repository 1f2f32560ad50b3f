#pragma once

// The two types that every element's steps take: the handler that runs the load and the
// element's attributes.

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}
