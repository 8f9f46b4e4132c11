# Where `cmake --install` puts each piece (GNU directory layout), the files that let other programs find
# the library (pkg-config and a CMake package), and the Debian package that `cpack -G DEB` builds.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VTB_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vtblib)

install(TARGETS vtblib EXPORT vtblibTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/include/vtblib.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(EXPORT vtblibTargets NAMESPACE vtblib:: DESTINATION ${VTB_CMAKE_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vtblibConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/generated/vtblibConfig.cmake
                              INSTALL_DESTINATION ${VTB_CMAKE_PACKAGE_DIR})
# The C interface changes only with the major version.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/vtblibConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/vtblibConfig.cmake ${CMAKE_BINARY_DIR}/generated/vtblibConfigVersion.cmake
        DESTINATION ${VTB_CMAKE_PACKAGE_DIR} COMPONENT Development)

# The .pc file names its prefix relative to its own directory, so that it holds wherever the tree is put.
file(RELATIVE_PATH VTB_PC_RELATIVE_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VTB_PC_RELATIVE_PREFIX "${VTB_PC_RELATIVE_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/vtblib.pc.in ${CMAKE_BINARY_DIR}/generated/vtblib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/vtblib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

set(CPACK_PACKAGE_NAME velto-bank-compiler)
set(CPACK_PACKAGE_VENDOR Velto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Soundbank compiler for the Velto wavetable synthesizer chips")
set(CPACK_PACKAGE_DESCRIPTION
    "Compiles a bank definition (.vtb) with its instruments, drumsets and samples into a chip memory \
image. Holds the vtbc command, the bankcompiler window, and the vtblib library with its header, \
pkg-config and CMake files.")
set(CPACK_PACKAGE_CONTACT "Velto bank compiler developers <bankcompiler@velto.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The dependencies are read from the programs and the library as built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
