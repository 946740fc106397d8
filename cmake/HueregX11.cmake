# libX11 and libXrandr for ccsd's X11 display profile (HUEREG_X11, cmake/HueregOptional.cmake).
# The library never links them; the Windows build has none and its ccsd says that this build
# has no X11.
include(${CMAKE_CURRENT_LIST_DIR}/HueregOptional.cmake)
huereg_optional_library(X11 "libX11 and libXrandr (its X11 display profile)")
set(HUEREG_HAVE_X11 OFF)
set(x11_missing "libX11 and libXrandr (Debian: libx11-dev, libxrandr-dev) were not found")
if(WIN32)
  set(x11_missing "the Windows build has no X11")
elseif(NOT HUEREG_X11_CHOICE STREQUAL "OFF")
  find_package(X11 QUIET)
  if(X11_FOUND AND X11_Xrandr_FOUND)
    add_library(huereg_x11 INTERFACE)
    target_link_libraries(huereg_x11 INTERFACE X11::X11 X11::Xrandr)
    target_compile_definitions(huereg_x11 INTERFACE HUEREG_HAVE_X11=1)
    set(HUEREG_HAVE_X11 ON)
  elseif(X11_FOUND)
    set(x11_missing "libXrandr (Debian: libxrandr-dev) was not found")
  endif()
endif()
huereg_report_optional_library(X11 "${HUEREG_HAVE_X11}" "X11 display profile (libX11, libXrandr)"
                               "${x11_missing}")
