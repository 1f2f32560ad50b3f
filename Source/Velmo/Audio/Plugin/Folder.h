#pragma once

#include <memory>
#include <vector>

#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Containers/ConstVector.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::Plugin
{

// A node of a tree of folders whose items are references of type T into a list kept
// elsewhere (for the preset trees: indices into the list of the tree's root).
template <typename T>
class IFolder
{
public:
    virtual const char* GetName() const = 0;
    // The items directly inside this folder, in listing order.
    virtual const Containers::IConstValueVector<T>& GetItems() const = 0;
    virtual const Containers::IConstVector<IFolder<T>>& GetSubFolders() const = 0;
    virtual ~IFolder() = default;
};

// IFolder over owned storage: items are kept as S and handed out as T; sub-folders are
// owned by their parent. Not copyable; one thread at a time.
template <typename T, typename S = T>
class Folder : public IFolder<T>
{
public:
    explicit Folder(const char* name = nullptr) : name(name) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const char* GetName() const override { return name.GetCString(); }
    const Containers::IConstValueVector<T>& GetItems() const override { return itemsView; }
    const Containers::IConstVector<IFolder<T>>& GetSubFolders() const override { return subFoldersView; }

    void SetName(const char* value) { name = value; }
    void AddItem(S item) { items.push_back(item); }
    // Appends an empty sub-folder and returns it (owned by this folder).
    Folder& AddSubFolder(const char* subName)
    {
        subFolders.push_back(std::make_unique<Folder>(subName));
        return *subFolders.back();
    }
    // Removes every item and every sub-folder.
    void Clear()
    {
        items.clear();
        subFolders.clear();
    }
    int GetItemCount() const { return static_cast<int>(items.size()); }
    S GetItem(int index) const { return items[static_cast<size_t>(index)]; }

private:
    class CItemsView : public Containers::IConstValueVector<T>
    {
    public:
        explicit CItemsView(const std::vector<S>& items) : items(items) {}
        int GetCount() const override { return static_cast<int>(items.size()); }
        T GetValue(int index) const override { return static_cast<T>(items[static_cast<size_t>(index)]); }

    private:
        const std::vector<S>& items;
    };

    class CSubFoldersView : public Containers::IConstVector<IFolder<T>>
    {
    public:
        explicit CSubFoldersView(const std::vector<std::unique_ptr<Folder>>& folders) : folders(folders) {}
        int GetCount() const override { return static_cast<int>(folders.size()); }
        const IFolder<T>* GetAt(int index) const override { return folders[static_cast<size_t>(index)].get(); }

    private:
        const std::vector<std::unique_ptr<Folder>>& folders;
    };

    Core::CCharString name;
    std::vector<S> items;
    std::vector<std::unique_ptr<Folder>> subFolders;
    CItemsView itemsView{items};
    CSubFoldersView subFoldersView{subFolders};
};

} // namespace Velmo::Audio::Plugin
