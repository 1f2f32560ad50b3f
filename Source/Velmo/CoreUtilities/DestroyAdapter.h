#pragma once

#include "Velmo/Core/Destroy.h"

namespace Velmo::CoreUtilities
{

// Lets any object live in a list of IDestroy pointers: destroying the
// adapter destroys the object. Not copyable.
template <class T>
class TDestroyAdapter : public virtual Core::IDestroy
{
public:
    explicit TDestroyAdapter(T* object) : m_object(object) {}
    TDestroyAdapter(const TDestroyAdapter&) = delete;
    TDestroyAdapter& operator=(const TDestroyAdapter&) = delete;
    ~TDestroyAdapter() override { delete m_object; }

private:
    T* m_object;
};

} // namespace Velmo::CoreUtilities
