/*
 * Sets a custom property from a file by way of a loader object created by the property's metadata.
 * The extension picks the loader, the loaded value passes through the optional callback and the
 * delay-load handler, and only then does the property receive it. The helpers for extension and
 * object lookup take the suffix as a parameter, so they serve other file objects too.
 */
#include "Velmo/DataModel/Objects/CustomPropertyFileLoader.h"

#include <cstring>

#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel
{

namespace Detail
{

std::string FileExtension(const char* path)
{
    if (path == nullptr)
        return {};
    const char* name = path;
    // Finding the last separator first keeps a dot in a folder name out: "a.b/file" has no
    // extension, while "a.b/x.tar.GZ" gives "gz".
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\')
            name = at + 1;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return {};
    std::string extension(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

void* CreateFileObject(const Runtime::INamedObjectsFactory& metadata, const char* path, const char* suffix,
                       const char* interfaceId)
{
    const std::string extension = FileExtension(path);
    if (extension.empty())
        return nullptr;
    const std::string name = extension + suffix;
    // For "x.PNG" and "_file_loader" this asks for "png_file_loader"; the fallback below asks for
    // "ANY_file_loader".
    if (void* object = metadata.CreateObject(name.c_str(), interfaceId, nullptr))
        return object;
    return metadata.CreateObject((std::string("ANY") + suffix).c_str(), interfaceId, nullptr);
}

} // namespace Detail

CCustomPropertyFileLoader::CCustomPropertyFileLoader(ICaptureCustomProperty& property,
                                                     Objects::ICustomPropertyInit* callback,
                                                     System::IThreadInvoker* invoker)
    : property(property), callback(callback), delayLoad(property, invoker)
{
}

CCustomPropertyFileLoader::~CCustomPropertyFileLoader() = default;

bool CCustomPropertyFileLoader::Load(const char* path)
{
    using Objects::IDynamicPropertyValueLoader;
    const Runtime::IClonableNamedObjectsFactory* metadata = property.GetInfo().GetMetadata();
    if (metadata == nullptr)
        return false;
    // The cast goes from void*, so the interface id asked for must belong to exactly the type cast
    // to.
    auto* loader = static_cast<IDynamicPropertyValueLoader*>(
        Detail::CreateFileObject(*metadata, path, "_file_loader", IDynamicPropertyValueLoader::InterfaceId));
    if (loader == nullptr)
        return false;

    std::unique_ptr<Objects::IDynamicPropertyValue> value(loader->Load(path));
    // A factory that cannot take the loader back leaves it to its user.
    if (!metadata->DestroyObject(loader, IDynamicPropertyValueLoader::InterfaceId))
        delete loader;

    if (callback)
    {
        // Connect comes first so that the callback knows the property's descriptor when it
        // prepares the value.
        callback->Connect(property.GetInfo());
        callback->Execute(value.get());
    }
    // Called even for a null value, which withdraws the handler from an earlier value still
    // loading.
    delayLoad.SetValue(value.get());
    if (!value)
        return false;
    property.SetValue(*value);
    return true;
}

} // namespace Velmo::DataModel
