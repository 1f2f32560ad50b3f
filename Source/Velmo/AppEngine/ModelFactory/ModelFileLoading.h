#pragma once

// Model files (root element MODEL) read by the skin model factory: a parser and a factory
// over the given model, both passes, the build; the loader of LoadModelFile
// (ModelFileLoader.h) where no plug-in model loader is wanted.

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class ISkinModel;
class CSkinModelFactory;

// `callback` (may be null) sees the factory before the file is parsed.
bool LoadModelFileWithFactory(const char* path, ISkinModel& model, Core::IMessageLog* log,
                              void (*callback)(CSkinModelFactory* factory, const char* path));


} // namespace Velmo::AppEngine
