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
  <Velmo/Serialization/Serializable.h>
  <Velmo/Runtime/DynamicObject.h>
  <Velmo/Containers/ConstValueIterator.h>)

if(VELMO_PCH AND CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # CMake also names the image's header by its absolute path (-Xclang -include <header>), which
  # ccache cannot make relative; the image alone is the same prefix to the compiler.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()

# The framework's header image; C sources (the generated grammar) are kept out of it.
# clang records the headers' times in the image unless told not to, and ccache then finds no
# earlier result for the files that use an image built anew (a fresh clone). The image also
# holds the absolute paths of what it read: scripts/pch-launcher gives ccache a digest of the
# headers' content to hash in its place, so that a clone in another folder reuses the objects
# (the project's headers are named by their include paths, so that the header that includes
# them reads the same in every clone).
function(velmo_precompile_library_headers target)
  if(VELMO_PCH)
    target_precompile_headers(${target} PRIVATE ${VELMO_PCH_LIBRARY_HEADERS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
    if(CCACHE_PROGRAM)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "${PROJECT_SOURCE_DIR}/scripts/pch-launcher;${PROJECT_SOURCE_DIR};${CCACHE_PROGRAM}")
    endif()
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

# Absolute paths (of the source tree, of built files) reach a test or benchmark program through
# a small generated source of its own, never through its compile line: ccache hashes the compile
# line, so one such path there makes every object of the program miss the cache in a clone at
# another folder. Each NAME=VALUE makes the macro NAME a call of a function that returns VALUE
# as a const char* (VALUE may hold generator expressions); a forced include declares them.
function(velmo_path_definitions target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/VelmoPaths)
  set(declarations "// Generated: the paths ${target} is built with (${target}.cpp).\n#pragma once\n")
  set(definitions "// Generated: the paths ${target} is built with.\n")
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} name)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${entry}" ${split} -1 value)
    string(TOLOWER "velmo_path_${name}" function)
    string(APPEND declarations "extern \"C\" const char* ${function}();\n")
    string(APPEND definitions "extern \"C\" const char* ${function}() { return \"${value}\"; }\n")
    target_compile_definitions(${target} PRIVATE "${name}=${function}()")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/${target}.h CONTENT "${declarations}")
  file(GENERATE OUTPUT ${dir}/${target}.cpp CONTENT "${definitions}")
  target_sources(${target} PRIVATE ${dir}/${target}.cpp)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${dir}/${target}.h>")
endfunction()

# Unity builds: the C++ sources of a target are compiled in batches of up to
# VELMO_UNITY_BATCH files of one folder, each batch one translation unit that includes its
# files, so the headers they share are read once per batch. The batch files include their
# sources by paths relative to the build tree, so that ccache (with its base directory at
# the source root) serves a fresh clone in another folder from the same cache entries.
# Sources with their own compile options or definitions, and those marked
# SKIP_UNITY_BUILD_INCLUSION or listed in VELMO_UNITY_SKIP, are compiled on their own.
option(VELMO_UNITY "Compile the C++ sources of each target in batches (unity build)" OFF)
set(VELMO_UNITY_BATCH 16 CACHE STRING "Most C++ sources in one unity batch")

# Sources (relative to the project root) that cannot share a batch with their neighbours:
# they define a file-local helper under a name a neighbour also uses, or one that overload
# resolution in a neighbour would pick instead of its own (a test's Text(char*) that frees
# its argument did), or a neighbour's using-directive makes one of their names ambiguous. A test
# source that keeps everything after its includes in a namespace of its own (<File>Local) meets
# no neighbour and needs no listing.
# scripts/unity-clashes <folder> lists the files of a folder that share a batch and whose
# local names meet, and which of them to list here. The asan and tsan presets build file by
# file, so the tests run on unbatched code too.
set(VELMO_UNITY_SKIP
  # httplib's resolver header defines _res, which Eigen's products use as a parameter name.
  Source/Velmo/AppEngine/Actions/LoadURLAction.cpp
  Source/Velmo/AppEngine/Actions/PCAData.cpp
  Tests/Velmo/AppEngine/Actions/LoadURLActionTest.cpp
  Tests/Velmo/AppEngine/Actions/PCATest.cpp
  Source/Platform/Win32/GdiDC.cpp
  Source/Platform/Win32/GdiImageFile.cpp
  Source/Platform/X11/X11Presenter.cpp
  Source/Platform/X11/X11PresenterInput.cpp
  Source/Platform/X11/X11PresenterWindows.cpp
  Source/Velmo/GUI/NativeKeyboardTarget.cpp
  Source/Velmo/GUI/NativeMouseTarget.cpp
  Source/Velmo/GUI/OpenGL/OpenGLViewState.cpp
  Source/Velmo/Graphics/BitmapTransforms.cpp
  Source/Velmo/Graphics/CairoDrawSurface.cpp
  Source/Velmo/Graphics/CairoSurfaces.cpp
  Source/Velmo/Graphics/SVGSourceGraphics.cpp
  Source/Velmo/Graphics/SharedBitmapResource.cpp
  Source/Velmo/Serialization/MemDataObject.cpp
  Tests/PluginsFilters/NetMixer/MixerLoopbackTest.cpp
  Tests/PluginsFilters/NetMixer/NetworkClientFilterTest.cpp
  Tests/Velmo/GUI/CommonDialogsTest.cpp
  Tests/Velmo/GUI/CustomMessageBoxTest.cpp
  Tests/Velmo/GUI/GUIWin32TimerProviderTest.cpp
  Tests/Velmo/GUI/MenuTest.cpp
  Tests/Velmo/GUI/MenusOnScreenTest.cpp
  Tests/Velmo/GUI/CommonDialogsOnScreenTest.cpp
  Tests/Velmo/GUI/MessageBoxesTest.cpp
  Tests/Velmo/GUI/Win32WindowPaintTest.cpp
  Tests/Velmo/GUI/X11ModalWindowsTest.cpp
  # Xlib's macros (None, Status, Bool) would reach the neighbours that follow them in a batch.
  Tests/Common/AAXPlugin/VHostEditorTest.cpp
  Tests/Velmo/PluginHost/HostedEditorPlacementTest.cpp
  Tests/Velmo/PluginHost/PluginEditorWindowDisplayTest.cpp
  Tests/Velmo/PluginHost/VSTEditorAdaptersTest.cpp
  Tests/Velmo/PluginHost/VSTRealEditorsTest.cpp
  Tests/Velmo/PluginHost/HostedPluginDialogsOnScreenTest.cpp)

# Folders whose files are all compiled on their own (none at present): for a folder whose
# files cannot share batches until their file-local names are made distinct.
set(VELMO_UNITY_SKIP_FOLDERS)

function(velmo_unity_build target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  if(NOT sources)
    return()
  endif()

  # The sources that may be batched, grouped by folder.
  set(folders)
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH from_root ${PROJECT_SOURCE_DIR} ${path})
    if(from_root IN_LIST VELMO_UNITY_SKIP OR from_root MATCHES "^\\.\\.")
      continue()
    endif()
    get_filename_component(folder ${from_root} DIRECTORY)
    if(folder IN_LIST VELMO_UNITY_SKIP_FOLDERS)
      continue()
    endif()
    set(own)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS
                     COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ON)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    get_filename_component(folder ${from_root} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED members_${key})
      list(APPEND folders ${key})
      set(folder_${key} ${folder})
    endif()
    list(APPEND members_${key} ${path})
  endforeach()

  set(unity_dir ${binary_dir}/VelmoUnity/${target})
  set(batched)
  set(batch_files)
  foreach(key ${folders})
    list(LENGTH members_${key} count)
    if(count LESS 2)
      continue()
    endif()
    list(SORT members_${key})
    set(index 0)
    set(batch 0)
    set(content "")
    foreach(path ${members_${key}})
      file(RELATIVE_PATH include_path ${unity_dir} ${path})
      string(APPEND content "#include \"${include_path}\"\n")
      list(APPEND batched ${path})
      math(EXPR index "${index} + 1")
      math(EXPR left "${count} - ${index}")
      math(EXPR in_batch "${index} % ${VELMO_UNITY_BATCH}")
      if(in_batch EQUAL 0 OR left EQUAL 0)
        set(batch_file ${unity_dir}/${key}_${batch}.cpp)
        # Rewritten only when its list changes, so an unchanged batch is not rebuilt.
        file(CONFIGURE OUTPUT ${batch_file} CONTENT "${content}" @ONLY)
        list(APPEND batch_files ${batch_file})
        math(EXPR batch "${batch} + 1")
        set(content "")
      endif()
    endforeach()
  endforeach()
  if(batched)
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    # g++ takes an included .cpp for a header and warns when its types use its own anonymous
    # namespace, which is only wrong in a real header.
    set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    target_sources(${target} PRIVATE ${batch_files})
  endif()
endfunction()

# Every target defined under a folder, its subfolders included.
function(velmo_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmo_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Applies the unity build to every target of the project; called once everything is defined.
function(velmo_unity_build_all)
  if(NOT VELMO_UNITY)
    return()
  endif()
  velmo_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    velmo_unity_build(${target})
  endforeach()
endfunction()
