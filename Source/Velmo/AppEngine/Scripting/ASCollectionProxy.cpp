/*
 * Gives scripts indexed access to a model collection through a list of element scopes, one per
 * index. The constructor subscribes to the collection's two events, and Disconnect unsubscribes
 * and empties the list. A count change runs the count command and then trims the list, while
 * growth comes from calls to ResizeElements. GetAt hands a script the root object of a scope once
 * that scope is initialized.
 */
#include "Velmo/AppEngine/Scripting/ASCollectionProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include <string>

#include "Velmo/DataModel/Collection.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

CASCollectionProxy::CASCollectionProxy(CASProxyScope& scope, DataModel::IConstCollection* collection,
                                       int blocksPerElement, Core::ICommand* changeCommand,
                                       Core::ICommand* countCommand)
    : CASProxyBase(scope), collection(collection), blocksPerElement(blocksPerElement), changeCommand(changeCommand),
      countCommand(countCommand), countListener(this, &CASCollectionProxy::OnCountChanged),
      changeListener(this, &CASCollectionProxy::OnCollectionChanged)
{
    kind = KindCollection;
    // Without a collection there is nothing to subscribe to; Disconnect makes the same check, so
    // adding and removing listeners stay paired.
    if (collection)
    {
        collection->GetCountChangedEvent().AddListener(countListener);
        collection->GetItemsChangedEvent().AddListener(changeListener);
    }
}

CASCollectionProxy::~CASCollectionProxy()
{
    // The listeners are members of this object, so they have to leave the collection's events
    // before it is destroyed.
    Disconnect();
}

void CASCollectionProxy::Disconnect()
{
    if (collection)
    {
        collection->GetCountChangedEvent().RemoveListener(countListener);
        collection->GetItemsChangedEvent().RemoveListener(changeListener);
        // Cleared before the elements go, so a repeated or nested Disconnect does not remove the
        // listeners twice.
        collection = nullptr;
    }
    // Outside the check, as elements can exist even when there is no collection.
    ResizeElements(0);
}

void CASCollectionProxy::ResizeElements(int count)
{
    // A negative count is treated as 0. With 5 elements and a count of 2, elements 2, 3 and 4 move
    // to the dropped list and 0 and 1 stay.
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Take the dropped elements out first, so that a script reached from their
    // disconnection sees a consistent list.
    std::vector<CASProxyScope*> dropped;
    if (size < elements.size())
    {
        dropped.assign(elements.begin() + static_cast<std::ptrdiff_t>(size), elements.end());
        elements.resize(size);
    }
    for (CASProxyScope* element : dropped)
    {
        // Disconnecting comes first because Release gives up only the list's own reference;
        // another holder may keep the scope alive.
        element->DisconnectAll();
        element->Release();
    }
    while (elements.size() < size)
        elements.push_back(new CASProxyScope(blocksPerElement));
}

CASProxyScope* CASCollectionProxy::GetElement(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < elements.size() ? elements[index] : nullptr;
}

void* CASCollectionProxy::GetAt(unsigned index)
{
    if (index >= elements.size())
    {
        RaiseScriptException("Index out of bounds");
        return nullptr;
    }
    // A scope exists as soon as the list has grown, but its root is built later, so an index
    // within bounds can still have no object to return.
    CASProxyScope* element = elements[index];
    if (!element->IsInitialized() || !element->GetRoot())
    {
        RaiseScriptException("Uninitialized element at Index");
        return nullptr;
    }
    return element->GetRoot();
}

void CASCollectionProxy::OnCountChanged(int newCount)
{
    // The command runs while the old elements are still in the list. The element count is read
    // after it, since the command may itself have resized the list. With 5 elements, a new count
    // of 3 drops two, and a new count of 8 changes nothing here.
    if (countCommand)
        countCommand->Execute();
    if (newCount < GetElementCount())
        ResizeElements(newCount);
}

void CASCollectionProxy::OnCollectionChanged()
{
    if (changeCommand)
        changeCommand->Execute();
}

bool RegisterCollection(AS::asIScriptEngine* engine, const char* typeName, const char* elementType,
                        const char* nameSpace)
{
    if (!engine)
        return false;
    Detail::CDefaultNamespace scope(engine, nameSpace);
    const char* name = typeName ? typeName : "Collection";
    RegisterObject(engine, name, nameSpace);
    if (elementType && *elementType)
    {
        // For an element type "Item" this gives "Item& opIndex(uint)" and "const Item&
        // opIndex(uint)const". Both use GetAt, and only the script declaration makes the second
        // one read-only.
        const std::string element = elementType;
        engine->RegisterObjectMethod(name, (element + "& opIndex(uint)").c_str(),
                                     AS::asFUNCTION((TOwnerThreadCall<&CASCollectionProxy::GetAt>::Call)),
                                     AS::asCALL_CDECL_OBJFIRST);
        engine->RegisterObjectMethod(name, ("const " + element + "& opIndex(uint)const").c_str(),
                                     AS::asFUNCTION((TOwnerThreadCall<&CASCollectionProxy::GetAt>::Call)),
                                     AS::asCALL_CDECL_OBJFIRST);
    }
    return true;
}

} // namespace Velmo::AppEngineAngelScript
