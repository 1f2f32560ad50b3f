#pragma once

#include "Velmo/DataModel/FileSaver.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::DataModel
{

// Saves a custom property's current value to a file through a saver object that the
// property's metadata offers under the file's extension followed by "_file_saver" (lower
// case), or else under "ANY_file_saver". The property is not owned and must outlive the
// saver. Runs on the property's thread; does file I/O.
class CCustomPropertyFileSaver : public virtual IFileSaver
{
public:
    explicit CCustomPropertyFileSaver(const IConstCaptureCustomProperty& property) : property(property) {}
    CCustomPropertyFileSaver(const CCustomPropertyFileSaver&) = delete;
    CCustomPropertyFileSaver& operator=(const CCustomPropertyFileSaver&) = delete;

    // False without metadata, without an extension or without a matching saver object;
    // otherwise the saver's result.
    bool Save(const char* path) override;

private:
    const IConstCaptureCustomProperty& property;
};

} // namespace Velmo::DataModel
