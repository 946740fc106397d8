# The library's sources, grouped by folder as the README's "Layout" lists them.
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
  src/store/error_text.cpp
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
  src/colorimetry/rgb_chromaticities.cpp
)
# What differs by platform, in its Windows form or in the host layer's.
if(WIN32)
  set(HUEREG_PLATFORM_SOURCES
    src/platform/win32/update_folder.cpp
    src/platform/win32/current_file.cpp
  )
else()
  set(HUEREG_PLATFORM_SOURCES
    src/platform/posix/host_path.cpp
    src/platform/posix/exclusive_holds.cpp
    src/platform/posix/folder_watch.cpp
    src/platform/posix/thread_end.cpp
    src/platform/posix/safe_open.cpp
    src/platform/posix/format.cpp
    src/platform/posix/last_error.cpp
  )
  # The host calls that a test can make fail (fault_injection_internal.h). What ships compiles
  # them without the hooks; the test suites' own build compiles them a second time with them
  # and the hooks' counters (HUEREG_FAULT_INJECTION_SOURCES).
  set(HUEREG_HOST_CALL_SOURCES
    src/platform/posix/global_memory.cpp
    src/platform/posix/folders.cpp
    src/platform/posix/update_folder.cpp
    src/platform/posix/files.cpp
    src/platform/posix/kept_reading.cpp
    src/platform/posix/messages.cpp
  )
  set(HUEREG_FAULT_INJECTION_SOURCES src/platform/posix/fault_injection.cpp)
endif()

# Everything but runtime/: the library's operations, which programs that take the exports
# from HUEREG32.dll link beside it. On the host the Win32 layer is one of them, but for its
# faultable calls (HUEREG_HOST_CALL_SOURCES), which come in one of their two forms.
set(HUEREG_INTERNAL_SOURCES
  ${HUEREG_MODEL_SOURCES}
  ${HUEREG_TEXT_SOURCES}
  ${HUEREG_STORE_SOURCES}
  ${HUEREG_DICTIONARY_SOURCES}
  ${HUEREG_COLORIMETRY_SOURCES}
  ${HUEREG_PLATFORM_SOURCES}
)

# runtime/: the entry routine and the exports (exports.table, exports.cpp), in every form of
# the library. What runs the entry routine is the form's own: host_entry.cpp on the host,
# dll_main.cpp in the DLL.
set(HUEREG_RUNTIME_SOURCES
  src/runtime/library_entry.cpp
  src/runtime/block_forwarders.cpp
  src/runtime/exports.cpp
)
