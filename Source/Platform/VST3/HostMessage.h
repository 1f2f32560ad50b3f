/*
 * Declares a message, made of an id string and one attribute list, and the list itself, a map from
 * name to typed value. The message creates its list at construction and returns that same list
 * from each getAttributes call, so sender and receiver work on shared contents.
 */
#pragma once

// The host's IMessage and IAttributeList, made through IHostApplication::createInstance for
// plug-ins whose component and controller talk over their connection points. Attribute
// values are copied in; strings and binaries are capped in size. One thread at a time.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Platform::VST3
{

class CHostAttributeList : public Steinberg::Vst::IAttributeList, public CRefCounted
{
public:
    // 67,108,864 bytes, inclusive, for each string or binary value on its own; the total over a
    // list is not bounded.
    static constexpr Steinberg::uint32 MaxValueBytes = 1u << 26;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    Steinberg::tresult setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult setFloat(AttrID id, double value) override;
    Steinberg::tresult getFloat(AttrID id, double& value) override;
    Steinberg::tresult setString(AttrID id, const Steinberg::TChar* string) override;
    Steinberg::tresult getString(AttrID id, Steinberg::TChar* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

private:
    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<unsigned char>>;
    // Keys are copies of the id text, so lookup compares characters, not pointers. Map nodes stay
    // put, so adding other ids does not disturb a pointer obtained from getBinary.
    std::map<std::string, Value> values;
};

class CHostMessage : public Steinberg::Vst::IMessage, public CRefCounted
{
public:
    CHostMessage();
    ~CHostMessage() override;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    // Never null; the pointer goes stale once setMessageID runs or the message dies.
    Steinberg::FIDString getMessageID() override { return id.c_str(); }
    void setMessageID(Steinberg::FIDString value) override { id = value ? value : ""; }
    // Lent without addRef, so a caller that keeps the list beyond the message must take its own
    // reference.
    Steinberg::Vst::IAttributeList* getAttributes() override { return attributes; }

private:
    std::string id;
    CHostAttributeList* attributes;
};

} // namespace Velmo::Platform::VST3
