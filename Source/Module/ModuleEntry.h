#pragma once

// The entry points a host finds with dlsym in the module, and their signatures.

#include <cstdint>

#include "Platform/AAX/AAXInterfaces.h"

// Version of the host interface the module was built against (major in the upper 32 bits).
constexpr uint64_t QXGainhallSDKVersion = (uint64_t(2) << 32) | 4;

extern "C" {
#define QX_EXPORT __attribute__((visibility("default")))
// Describes the module's effect into the host's collection.
QX_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* collection);
QX_EXPORT AAX_Result ACFRegisterComponent(AAX_ICollection* collection);
QX_EXPORT AAX_Result ACFGetClassFactory(const char* classId, void** factory);
// AAX_SUCCESS when no startup is outstanding.
QX_EXPORT AAX_Result ACFCanUnloadNow();
QX_EXPORT AAX_Result ACFStartup();
QX_EXPORT AAX_Result ACFShutdown();
QX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version);
#undef QX_EXPORT
}

using ACFRegisterPluginProc = AAX_Result (*)(AAX_ICollection*);
using ACFStartupProc = AAX_Result (*)();
using ACFShutdownProc = AAX_Result (*)();
using ACFCanUnloadNowProc = AAX_Result (*)();
using ACFGetSDKVersionProc = AAX_Result (*)(uint64_t*);
