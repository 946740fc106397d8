# The library's sources, grouped by folder as the architecture notes lay them out.
set(HUEREG_MODEL_SOURCES
  src/model/csd_names.cpp
  src/model/table_sizes.cpp
  src/model/one_stage_tables.cpp
)
set(HUEREG_TEXT_SOURCES
  src/text/emit.cpp
  src/text/text_plan.cpp
  src/text/descriptor_writer.cpp
  src/text/descriptor_reader.cpp
)
set(HUEREG_STORE_SOURCES
  src/store/store_paths.cpp
  src/store/change_message.cpp
  src/store/store_update.cpp
  src/store/store_reader.cpp
)
if(NOT WIN32)
  # Hearing the store's changes through a descriptor, where there are no windows.
  list(APPEND HUEREG_STORE_SOURCES src/store/store_watch.cpp)
endif()
set(HUEREG_DICTIONARY_SOURCES
  src/dictionary/table_procedure.cpp
  src/dictionary/cie_dictionary.cpp
)
set(HUEREG_COLORIMETRY_SOURCES
  src/colorimetry/chroma_matrix.cpp
  src/colorimetry/csd_builders.cpp
  src/colorimetry/named_builders.cpp
  src/colorimetry/gamma_fit.cpp
  src/colorimetry/csd_extraction.cpp
  src/colorimetry/rgb_exports.cpp
)
set(HUEREG_RUNTIME_SOURCES
  src/runtime/library_entry.cpp
  src/runtime/block_forwarders.cpp
)
set(HUEREG_PLATFORM_SOURCES)
if(NOT WIN32)
  set(HUEREG_PLATFORM_SOURCES
    src/platform/posix/global_memory.cpp
    src/platform/posix/files.cpp
    src/platform/posix/safe_open.cpp
    src/platform/posix/messages.cpp
    src/platform/posix/format.cpp
    src/platform/posix/last_error.cpp
    src/platform/posix/fault_injection.cpp
  )
endif()

set(HUEREG_SOURCES
  ${HUEREG_MODEL_SOURCES}
  ${HUEREG_TEXT_SOURCES}
  ${HUEREG_STORE_SOURCES}
  ${HUEREG_DICTIONARY_SOURCES}
  ${HUEREG_COLORIMETRY_SOURCES}
  ${HUEREG_RUNTIME_SOURCES}
)

if(NOT WIN32)
  # The host layer alone, for programs that need the system calls but not the library.
  add_library(huereg_platform_objects OBJECT ${HUEREG_PLATFORM_SOURCES})
  target_include_directories(huereg_platform_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(huereg_platform_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(huereg_platform STATIC $<TARGET_OBJECTS:huereg_platform_objects>)
  target_include_directories(huereg_platform PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  find_package(Threads REQUIRED)
  target_link_libraries(huereg_platform PUBLIC Threads::Threads)
endif()

# One set of objects for the static library (tests and tools) and the shared one.
add_library(huereg_objects OBJECT ${HUEREG_SOURCES})
target_include_directories(huereg_objects PUBLIC
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/src
)
# Hidden unless the public header marks it: the shared library exports its interface only.
set_target_properties(huereg_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(WIN32)
  # The DLL imports only system DLLs: no exceptions, no RTTI, static C++ run-time.
  target_compile_options(huereg_objects PRIVATE -fno-exceptions -fno-rtti)
endif()

add_library(huereg_static STATIC $<TARGET_OBJECTS:huereg_objects>)
target_include_directories(huereg_static PUBLIC
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/src
)
set_target_properties(huereg_static PROPERTIES OUTPUT_NAME huereg)
if(WIN32)
  target_link_libraries(huereg_static PUBLIC user32 kernel32)
else()
  target_link_libraries(huereg_static PUBLIC huereg_platform)
endif()

if(WIN32)
  include(cmake/HueregDll.cmake)
else()
  # libhuereg.so: its constructor and destructor run the library's attach and detach steps.
  add_library(huereg_shared SHARED $<TARGET_OBJECTS:huereg_objects>
                                   $<TARGET_OBJECTS:huereg_platform_objects> src/runtime/host_entry.cpp)
  target_include_directories(huereg_shared PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
  )
  # libhuereg.so.0 -> libhuereg.so.0.1.0: the soname follows the project's major version.
  set_target_properties(huereg_shared PROPERTIES OUTPUT_NAME huereg
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_libraries(huereg_shared PUBLIC Threads::Threads)
  # Only the public interface leaves the library (cmake/huereg.map), under a version node.
  target_link_options(huereg_shared PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/huereg.map")
  set_target_properties(huereg_shared PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/huereg.map)
endif()
