#include "Velmo/AppEngine/ModelFactory/ModelConnectors.h"

#include <cstring>
#include <memory>

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/Wildcard.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/System/Shell.h"

namespace Velmo::AppEngine
{

CEventConnector::CEventConnector(Core::IEventProvider* event, Core::ICommand* listener)
    : event(event), listener(listener)
{
    if (event != nullptr && listener != nullptr)
        event->AddListener(*listener);
}

void CEventConnector::Disconnect()
{
    if (event != nullptr && listener != nullptr)
        event->RemoveListener(*listener);
}

CGroupModelListener::CGroupModelListener(Runtime::IConstDynamicObjectsDictionary* dictionary,
                                         DataModel::IObjectsGroup* group, const char* pattern, const char* alias)
    : dictionary(dictionary), group(group), pattern(pattern != nullptr ? pattern : ""),
      aliasPattern(alias != nullptr && *alias != '\0' ? alias : this->pattern)
{
}

bool CGroupModelListener::Connect()
{
    if (dictionary == nullptr || group == nullptr)
        return false;
    if (connected)
        return true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary->CreateNamesIterator());
    // The names first: adding to the group must not run while the dictionary is walked.
    std::vector<std::string> present;
    if (names)
        for (names->Begin(); !names->IsAtEnd(); names->Next())
            if (const char* name = names->GetValue())
                present.emplace_back(name);
    for (const std::string& name : present)
    {
        Entry entry{name.c_str(), dictionary->Find(name.c_str())};
        OnObjectAdded(entry);
    }
    dictionary->GetObjectAddedEvent().AddListener(onAdded);
    dictionary->GetObjectRemovedEvent().AddListener(onRemoved);
    connected = true;
    return true;
}

void CGroupModelListener::Disconnect()
{
    if (dictionary != nullptr && connected)
    {
        dictionary->GetObjectAddedEvent().RemoveListener(onAdded);
        dictionary->GetObjectRemovedEvent().RemoveListener(onRemoved);
    }
    connected = false;
    dictionary = nullptr;
    group = nullptr;
}

bool CGroupModelListener::AliasOf(const Entry& entry, std::string& alias) const
{
    if (entry.object == nullptr || entry.name == nullptr ||
        !CoreUtilities::WildcardMatch(entry.name, pattern.c_str(), true, '\0'))
        return false;
    // A pattern that matches the group's own id must not make it a member of itself.
    if (entry.object->GetInterface(DataModel::InterfaceIds::ObjectsGroup) == static_cast<void*>(group))
        return false;
    if (aliasPattern == pattern)
    {
        alias = entry.name;
        return true;
    }
    Core::CCharString renamed;
    CoreUtilities::RewriteByWildcard(renamed, entry.name, pattern.c_str(), aliasPattern.c_str(), '*', false);
    alias = renamed.GetCString() != nullptr ? renamed.GetCString() : "";
    return !alias.empty();
}

void CGroupModelListener::OnObjectAdded(Entry& entry)
{
    std::string alias;
    if (group != nullptr && AliasOf(entry, alias))
        group->AddObject(alias.c_str(), entry.object);
}

void CGroupModelListener::OnObjectRemoved(Entry& entry)
{
    std::string alias;
    if (group != nullptr && AliasOf(entry, alias))
        group->RemoveObject(alias.c_str());
}

namespace
{

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file URL, %-decoded; false for a malformed escape or a NUL.
bool DecodeFilePath(const char* url, std::string& path)
{
    const char* rest = url + std::strlen("file://");
    if (StartsWith(rest, "localhost/"))
        rest += std::strlen("localhost");
    for (const char* c = rest; *c != '\0'; ++c)
    {
        if (*c != '%')
        {
            path += *c;
            continue;
        }
        const int high = HexDigit(c[1]);
        const int low = high < 0 ? -1 : HexDigit(c[2]);
        if (low < 0 || (high == 0 && low == 0))
            return false;
        path += static_cast<char>(high * 16 + low);
        c += 2;
    }
    return true;
}

bool InsideRoot(const std::string& path, const std::string& root)
{
    if (root.empty() || root[0] != '/')
        return false;
    std::string folder = root;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder == "/")
        return false;
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::string TakeText(char* text, bool ok)
{
    std::string result = ok && text != nullptr ? text : "";
    delete[] text;
    return result;
}

std::vector<std::string> DefaultFileRoots()
{
    std::vector<std::string> roots;
    char* text = nullptr;
    bool ok = System::GetModuleDataFolderPath(text);
    roots.push_back(TakeText(text, ok));
    text = nullptr;
    ok = System::GetUserAppDataFolderPath(nullptr, text, false);
    roots.push_back(TakeText(text, ok));
    text = nullptr;
    ok = System::GetUserDocumentsFolderPath(nullptr, text, false);
    roots.push_back(TakeText(text, ok));
    return roots;
}

} // namespace

bool IsOpenableUrl(const char* url, const std::vector<std::string>& fileRoots)
{
    if (url == nullptr)
        return false;
    for (const char* c = url; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
            return false;
    if (StartsWith(url, "http://"))
        return url[std::strlen("http://")] != '\0';
    if (StartsWith(url, "https://"))
        return url[std::strlen("https://")] != '\0';
    if (!StartsWith(url, "file://"))
        return false;
    std::string path;
    if (!DecodeFilePath(url, path) || path.empty() || path[0] != '/')
        return false;
    // No component may climb out of the folder it names.
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    for (const std::string& root : fileRoots)
        if (InsideRoot(path, root))
            return true;
    return false;
}

COpenUrlFunctionWrapperCommand::COpenUrlFunctionWrapperCommand() : rootsKnown(false) {}

COpenUrlFunctionWrapperCommand::COpenUrlFunctionWrapperCommand(Opener opener, std::vector<std::string> fileRoots)
    : opener(std::move(opener)), fileRoots(std::move(fileRoots)), rootsKnown(true)
{
}

void COpenUrlFunctionWrapperCommand::Connect(DataModel::IConstCaptureString& text)
{
    url = &text;
}

void COpenUrlFunctionWrapperCommand::ConnectText(DataModel::IConstCaptureString* text)
{
    url = text;
}

void COpenUrlFunctionWrapperCommand::Disconnect()
{
    url = nullptr;
}

void COpenUrlFunctionWrapperCommand::Execute()
{
    if (url == nullptr)
        return;
    const char* text = url->GetValue();
    if (text == nullptr)
        return;
    if (!rootsKnown)
    {
        fileRoots = DefaultFileRoots();
        rootsKnown = true;
    }
    if (!IsOpenableUrl(text, fileRoots))
        return;
    if (opener)
        opener(text);
    else
        System::ShellOpen(text, nullptr);
}

} // namespace Velmo::AppEngine
