#pragma once

#include <memory>
#include <string>

#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::DataModel
{

// Loads a custom property's value from a file through a loader object that the property's
// metadata offers under the file's extension followed by "_file_loader" (lower case), or
// else under "ANY_file_loader". The property is not owned and must outlive the loader; the
// post-create callback, when given, is owned. A loaded value that is still loading is set
// again once it has finished, on `invoker` (not owned, may be null). Runs on the property's
// thread; does file I/O.
class CCustomPropertyFileLoader : public virtual IFileLoader
{
public:
    CCustomPropertyFileLoader(ICaptureCustomProperty& property, Objects::ICustomPropertyInit* callback,
                              System::IThreadInvoker* invoker = nullptr);
    CCustomPropertyFileLoader(const CCustomPropertyFileLoader&) = delete;
    CCustomPropertyFileLoader& operator=(const CCustomPropertyFileLoader&) = delete;
    ~CCustomPropertyFileLoader() override;

    // False, leaving the property alone, without metadata, without an extension, without a
    // matching loader object, or when that loader gives no value.
    bool Load(const char* path) override;

private:
    ICaptureCustomProperty& property;
    std::unique_ptr<Objects::ICustomPropertyInit> callback;
    CCustomPropertyDelayLoadHandler<ICaptureCustomProperty> delayLoad;
};

namespace Detail
{
// The extension of the file named by `path`: the text after the last "." of its file name,
// lower-cased byte by byte (ASCII). A "." in a folder name does not count ("/" and "\" both
// separate folders). Empty when the file name has no "." or nothing after it.
std::string FileExtension(const char* path);

// The object that `metadata` offers for `path` through `interfaceId`: first under the
// extension followed by `suffix`, then under "ANY" followed by `suffix`. Null when there is
// none; otherwise give it back with ReleaseFileObject.
void* CreateFileObject(const Runtime::INamedObjectsFactory& metadata, const char* path, const char* suffix,
                       const char* interfaceId);
} // namespace Detail

} // namespace Velmo::DataModel
