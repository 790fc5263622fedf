# Finds GoogleTest for the tests and sets QUILLMAR_GTEST_FOUND.  A cross
# build for Windows finds no GoogleTest for its target: it builds one from
# the sources that the build machine's googletest package installs.
find_package(GTest QUIET)
set(QUILLMAR_GTEST_FOUND ${GTest_FOUND})
set(QUILLMAR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for a cross build")
if(NOT GTest_FOUND AND WIN32 AND EXISTS ${QUILLMAR_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUILLMAR_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")  # its own warnings, not ours
    get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set_property(TARGET ${target} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${include_dirs}")
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
  set(QUILLMAR_GTEST_FOUND ON)
endif()
