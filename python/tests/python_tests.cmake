# The Python package's tests (pytest), run by ctest against this build: the shared library
# through the loader's path, the package from python/, ccsd and the C compiler of the build.
# Sanitizer builds leave them out: Python cannot load their library without their run-times.
if(HUEREG_SANITIZE OR HUEREG_TSAN)
  return()
endif()
find_program(HUEREG_PYTEST NAMES pytest-3 pytest)
if(NOT HUEREG_PYTEST)
  message(STATUS "No pytest (Debian: python3-pytest): the Python package's tests are left out")
  return()
endif()
set(python_package ${PROJECT_SOURCE_DIR}/python)
add_test(NAME python_test
  COMMAND ${HUEREG_PYTEST} -q -p no:cacheprovider ${python_package}/tests
          --ccsd $<TARGET_FILE:ccsd> --cc ${CMAKE_C_COMPILER} --include-dir ${PROJECT_SOURCE_DIR}/include)
set_tests_properties(python_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:huereg>;PYTHONPATH=${python_package};PYTHONDONTWRITEBYTECODE=1")
