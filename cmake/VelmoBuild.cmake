# Build-cost settings shared by the framework, the tests and the fuzz targets.

# Tests need line tables for their failure traces, not full debug information, and build
# much faster with light optimisation. Debug builds (debug, asan, tsan, fuzz) keep theirs.
set(VELMO_TEST_COMPILE_OPTIONS
  "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>"
  "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-g1>")

# Precompiled headers: the standard, Boost, tinyxml2 and GoogleTest headers most files
# include, and the framework's most included core headers. Off by default: with g++ 12 the
# header image is large and loading it in every file costs about what it saves.
option(VELMO_PCH "Precompile the most included headers" OFF)

set(VELMO_PCH_STD_HEADERS
  <algorithm> <atomic> <cassert> <cmath> <cstddef> <cstdint> <cstring> <functional>
  <memory> <string> <string_view> <type_traits> <utility> <vector>)
set(VELMO_PCH_LIBRARY_HEADERS
  ${VELMO_PCH_STD_HEADERS}
  <boost/unordered_map.hpp>
  <tinyxml2.h>
  "${PROJECT_SOURCE_DIR}/Source/Velmo/Serialization/Serializable.h"
  "${PROJECT_SOURCE_DIR}/Source/Velmo/Runtime/DynamicObject.h"
  "${PROJECT_SOURCE_DIR}/Source/Velmo/Containers/ConstValueIterator.h")

# The framework's header image; C sources (the generated grammar) are kept out of it.
function(velmo_precompile_library_headers target)
  if(VELMO_PCH)
    target_precompile_headers(${target} PRIVATE ${VELMO_PCH_LIBRARY_HEADERS})
  endif()
endfunction()

# The tests' header image lives in the support library; test programs reuse it.
function(velmo_precompile_test_headers target)
  if(VELMO_PCH)
    target_precompile_headers(${target} PRIVATE
      ${VELMO_PCH_STD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

function(velmo_reuse_test_headers target)
  if(VELMO_PCH)
    target_precompile_headers(${target} REUSE_FROM velmo_test_support)
  endif()
endfunction()
