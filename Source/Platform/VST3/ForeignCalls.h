#pragma once

// Calls into the objects of VST 3 modules go through our interface types, but the objects are
// the modules' own: their run-time type information is theirs (or there is none), so the
// sanitizer's dynamic-type check of a virtual call cannot hold for them. Code that calls
// module objects sits between VELMO_VST3_FOREIGN_CALLS_BEGIN and VELMO_VST3_FOREIGN_CALLS_END,
// which exempt the functions defined there from that one check (clang; elsewhere nothing).

#if defined(__clang__)
#define VELMO_VST3_FOREIGN_CALLS_BEGIN                                                                                 \
    _Pragma("clang attribute push(__attribute__((no_sanitize(\"vptr\"))), apply_to = function)")
#define VELMO_VST3_FOREIGN_CALLS_END _Pragma("clang attribute pop")
#else
#define VELMO_VST3_FOREIGN_CALLS_BEGIN
#define VELMO_VST3_FOREIGN_CALLS_END
#endif
