/*
 * Stores a filter's descriptive texts and category, and tells listeners when they change. Incoming
 * texts stored here have null turned into an empty string first. CopyFrom takes over another
 * descriptor field by field, calling NotifyInfoChanged for each difference it finds and raising
 * changeEvent once at the end, whereas SetCopyright raises changeEvent alone.
 */
#include "Velmo/Audio/DSP/FilterProductInfo.h"

#include <cstring>

namespace Velmo::Audio::DSP
{

namespace
{

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Stores `text` when it differs; true when it did.
bool StoreIfDifferent(Core::CCharString& field, const char* text)
{
    // Must precede strcmp, which has undefined behaviour on null; null and "" therefore count as
    // equal.
    text = TextOrEmpty(text);
    if (std::strcmp(field.GetCString(), text) == 0)
        return false;
    field = text;
    return true;
}

} // namespace

CFilterProductInfo::CFilterProductInfo(const char* vendor, const char* name, const char* version,
                                       const char* copyright, const char* description, int category,
                                       const char* shortName)
    : CObjectInfo(TextOrEmpty(name), TextOrEmpty(description)),
      vendor(TextOrEmpty(vendor)),
      shortName(TextOrEmpty(shortName)),
      version(TextOrEmpty(version)),
      copyright(TextOrEmpty(copyright)),
      category(category)
{
}

// Delegates first so that every field is constructed before CopyFrom compares against it.
CFilterProductInfo::CFilterProductInfo(const IConstFilterProductInfo& source) : CFilterProductInfo()
{
    CopyFrom(source);
}

// Copies the stored fields directly, so an empty short name stays empty and CopyFrom's
// notifications are not run.
CFilterProductInfo::CFilterProductInfo(const CFilterProductInfo& source)
    : CObjectInfo(source),
      vendor(source.vendor),
      shortName(source.shortName),
      version(source.version),
      copyright(source.copyright),
      category(source.category)
{
}

CFilterProductInfo::~CFilterProductInfo() = default;

const char* CFilterProductInfo::GetShortName() const
{
    return shortName.IsEmpty() ? GetName() : shortName.GetCString();
}

void CFilterProductInfo::CopyFrom(const IConstFilterProductInfo& source)
{
    if (&source == static_cast<const IConstFilterProductInfo*>(this))
    {
        changeEvent.Notify();
        return;
    }
    // Compared before CopyObjectFields, while the old strings can still be told from the source's.
    const bool namesDiffer = std::strcmp(GetName(), source.GetName()) != 0 ||
                             std::strcmp(GetComment(), source.GetComment()) != 0;
    CopyObjectFields(source, true);
    if (namesDiffer)
        NotifyInfoChanged();
    if (StoreIfDifferent(copyright, source.GetCopyright()))
        NotifyInfoChanged();
    if (StoreIfDifferent(vendor, source.GetVendor()))
        NotifyInfoChanged();
    // The source shows its name when it has no short name of its own: compare what both
    // show, so that copying an identical descriptor changes nothing.
    const char* sourceShortName = TextOrEmpty(source.GetShortName());
    if (std::strcmp(GetShortName(), sourceShortName) != 0)
    {
        // A source named "Delay" without a short name shows "Delay"; storing "" keeps GetShortName
        // falling back to the name instead of freezing a copy of it.
        shortName = std::strcmp(sourceShortName, GetName()) == 0 ? "" : sourceShortName;
        NotifyInfoChanged();
    }
    if (StoreIfDifferent(version, source.GetVersion()))
        NotifyInfoChanged();
    if (category != source.GetCategory())
    {
        category = source.GetCategory();
        NotifyInfoChanged();
    }
    // Raised even when no field differed, as in the self-copy case above.
    changeEvent.Notify();
}

void CFilterProductInfo::SetCopyright(const char* text)
{
    if (StoreIfDifferent(copyright, text))
        changeEvent.Notify();
}

} // namespace Velmo::Audio::DSP
