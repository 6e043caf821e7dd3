# `cmake --install` puts in place what a host author needs: libMerovane, the
# public header merovane.h, a pkg-config file (merovane.pc) and a CMake
# package (find_package(Merovane) -> Merovane::Merovane). The host program
# `merovane`, its heavy module and its man page come with it when the host
# is built (host/cli/CMakeLists.txt); the tests never.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(Merovane PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS Merovane EXPORT MerovaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/merovane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(merovane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Merovane)
install(EXPORT MerovaneTargets NAMESPACE Merovane:: DESTINATION ${merovane_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MerovaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/MerovaneConfig.cmake INSTALL_DESTINATION ${merovane_cmake_dir})
# The library is a binary interface: a consumer of another pointer size
# must not pick it up.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MerovaneConfigVersion.cmake
                                  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MerovaneConfig.cmake ${PROJECT_BINARY_DIR}/MerovaneConfigVersion.cmake
        DESTINATION ${merovane_cmake_dir})

# The pkg-config file finds the prefix from its own place, so the install
# can be moved (or made with --prefix) after configuring.
file(RELATIVE_PATH MEROVANE_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MEROVANE_PC_PREFIX_FROM_PCDIR "${MEROVANE_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/merovane.pc.in ${PROJECT_BINARY_DIR}/merovane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/merovane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
