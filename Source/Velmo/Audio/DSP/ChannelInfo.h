#pragma once

#include "Velmo/DataModel/ObjectInfo.h"

namespace Velmo::Audio::DSP
{

// One input or output channel of an I/O configuration: only its name.
class IInputInfo : public virtual DataModel::IConstObjectInfo
{
};

class IOutputInfo : public virtual DataModel::IConstObjectInfo
{
};

// Copyable value types.
class CInputInfo : public DataModel::CObjectInfo, public virtual IInputInfo
{
public:
    explicit CInputInfo(const char* name = nullptr) : CObjectInfo(name) {}
    explicit CInputInfo(const IInputInfo& source) : CObjectInfo(source) {}
};

class COutputInfo : public DataModel::CObjectInfo, public virtual IOutputInfo
{
public:
    explicit COutputInfo(const char* name = nullptr) : CObjectInfo(name) {}
    explicit COutputInfo(const IOutputInfo& source) : CObjectInfo(source) {}
};

} // namespace Velmo::Audio::DSP
