# cmake --install: the library, its headers and copybooks, a CMake package giving
# quillmar::quillmar, and a pkg-config file.
include(CMakePackageConfigHelpers)

# What is installed carries no debugging information, as `cmake --install --strip` would leave it: the
# 32-bit DLL of a default (RelWithDebInfo) build is 9.3 MB as built and 0.45 MB installed.  The build
# tree keeps it for debugging; -DQUILLMAR_INSTALL_STRIP=OFF installs it too.
option(QUILLMAR_INSTALL_STRIP "Strip the library and the tool as they are installed" ON)
if(QUILLMAR_INSTALL_STRIP AND CMAKE_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()

install(TARGETS quillmar EXPORT quillmarTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quillmar.h ${PROJECT_SOURCE_DIR}/include/quillmar.hpp
        ${PROJECT_SOURCE_DIR}/include/quillmar_path.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quillmar.cpy ${PROJECT_SOURCE_DIR}/include/quillmar-bs.cpy
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})  # the COBOL copybooks

set(QUILLMAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quillmar)
install(EXPORT quillmarTargets NAMESPACE quillmar:: DESTINATION ${QUILLMAR_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quillmarConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quillmarConfig.cmake INSTALL_DESTINATION ${QUILLMAR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillmarConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillmarConfig.cmake ${PROJECT_BINARY_DIR}/quillmarConfigVersion.cmake
        DESTINATION ${QUILLMAR_CMAKE_DIR})

# Only one library is installed, so for a static one `pkg-config --libs`
# (without --static) must name what it needs too: the C++ runtime and dl.
set(QUILLMAR_PC_CFLAGS "")
set(QUILLMAR_PC_LIBS "-lquillmar")
if(NOT QUILLMAR_SHARED)
  set(QUILLMAR_PC_CFLAGS "-DQUILLMAR_STATIC")
  foreach(lib IN LISTS QUILLMAR_CXX_RUNTIME CMAKE_DL_LIBS)
    string(APPEND QUILLMAR_PC_LIBS " -l${lib}")
  endforeach()
endif()
# The prefix is found from where the .pc file lies, so an installed tree can
# be moved (or installed with --prefix) and still be found.
file(RELATIVE_PATH QUILLMAR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quillmar.pc.in ${PROJECT_BINARY_DIR}/quillmar.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quillmar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
