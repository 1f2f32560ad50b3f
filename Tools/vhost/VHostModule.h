#pragma once

// A module loaded as a host loads it: dlopen, the ACF entry points, startup, and its
// description into our own collection. Main thread only. Not copyable.

#include <memory>
#include <string>

#include "Tools/vhost/VHostDescription.h"

namespace VHost
{

class CModule
{
public:
    CModule() = default;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    ~CModule();

    // False with a message in `error` when the file is missing, cannot be loaded or lacks
    // the entry points, or when the description fails.
    bool Load(const std::string& path, std::string& error, bool stemFeature = true);
    void Unload();
    const CCollection& GetCollection() const { return *collection; }
    // The first described effect, or null.
    const CEffect* GetEffect() const;
    bool IsLoaded() const { return handle != nullptr; }

private:
    void* handle = nullptr;
    bool started = false;
    std::unique_ptr<CCollection> collection;
};

} // namespace VHost
