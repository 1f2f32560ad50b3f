#pragma once

// Collections of like items indexed from scripts. Each item is an element scope of its own
// that owns the script objects of the item's sub-objects; its root is the item's script
// object, built by the app script engine. The proxy follows the model collection's count:
// elements beyond a shrunk count are disconnected and released at once.

#include <vector>

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/Core/Command.h"

namespace Velmo::DataModel
{
class IConstCollection;
}

namespace Velmo::AppEngineAngelScript
{

class CASCollectionProxy : public CASProxyBase
{
public:
    // `changeCommand` runs when the collection's items changed (the engine's change end),
    // `countCommand` before the count change is handled (the engine's change begin); both
    // are not owned and may be null. Each element scope reserves `blocksPerElement` blocks.
    CASCollectionProxy(CASProxyScope& scope, DataModel::IConstCollection* collection, int blocksPerElement,
                       Core::ICommand* changeCommand, Core::ICommand* countCommand);
    ~CASCollectionProxy() override;

    void Disconnect() override;

    // Disconnects and releases the elements from `count` on; new indexes get new,
    // uninitialized scopes.
    void ResizeElements(int count);
    int GetElementCount() const { return static_cast<int>(elements.size()); }
    // The element scope at `index`, or null.
    CASProxyScope* GetElement(int index) const;

    // The root object of the element at `index`. Raises "Index out of bounds" past the end
    // and "Uninitialized element at Index" for an element not built yet (null then).
    void* GetAt(unsigned index);

private:
    void OnCountChanged(int newCount);
    void OnCollectionChanged();

    DataModel::IConstCollection* collection;
    int blocksPerElement;
    std::vector<CASProxyScope*> elements; // one reference held on each
    Core::ICommand* changeCommand;
    Core::ICommand* countCommand;
    Core::TArgCommand<CASCollectionProxy, int> countListener;
    Core::TCommand<CASCollectionProxy> changeListener;
};

// Registers the collection type `typeName` (a generated class) with its indexers returning
// `elementType`, when that is not empty. No cast to a collection base type exists.
bool RegisterCollection(AngelScript::asIScriptEngine* engine, const char* typeName, const char* elementType,
                        const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript
