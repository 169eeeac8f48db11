# What `cmake --install <build> --prefix P` puts under P:
#   bin/qiro, bin/pelmoraampl, bin/pelmora   the programs
#   lib/libqiro.so.2.6.0, lib/libqiro.so     the library and its link
#   lib/qiro/libhighs.so.1                    HiGHS, the solver programs' engine, in
#                                             a directory of qiro's own, so that no
#                                             library of the user's is replaced
#   include/qiro/*.h                          the public headers
#   lib/cmake/qiro/                           the CMake package (qiro::qiro)
#   lib/pkgconfig/qiro.pc                     the pkg-config file
# Everything is in the component "runtime"; a build for pip (scikit-build)
# installs only the Python package instead (python/CMakeLists.txt).
if(SKBUILD)
  return()
endif()
include(CMakePackageConfigHelpers)

# The installed qiro finds libqiro in the lib directory beside its bin.
set_target_properties(qiro_shell PROPERTIES INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
# The solver programs find HiGHS's library in lib/qiro, qiro's own
# directory (in the build tree they find it where scripts/setup built it).
set(qiro_private_libdir ${CMAKE_INSTALL_LIBDIR}/qiro)
set_target_properties(pelmoraampl pelmora PROPERTIES
  INSTALL_RPATH "\$ORIGIN/../${qiro_private_libdir}")
install(FILES ${QIRO_HIGHS_LIBRARY} DESTINATION ${qiro_private_libdir} RENAME ${QIRO_HIGHS_SONAME}
  COMPONENT runtime)

install(TARGETS qiro_shell pelmoraampl pelmora
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS qiro EXPORT qiroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qiro
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT runtime)

set(qiro_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qiro)
install(EXPORT qiroTargets NAMESPACE qiro:: DESTINATION ${qiro_cmake_dir} COMPONENT runtime)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qiroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qiroConfig.cmake INSTALL_DESTINATION ${qiro_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qiroConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qiroConfig.cmake ${PROJECT_BINARY_DIR}/qiroConfigVersion.cmake
  DESTINATION ${qiro_cmake_dir} COMPONENT runtime)

# The pkg-config file names the prefix of the install, whichever --prefix
# it is given: as an absolute path (a relative one is taken from the
# directory the install runs in), its blanks and "#" (which would begin a
# comment) escaped as pkg-config reads them.
install(CODE "
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  string(REPLACE \" \" \"\\\\ \" pcprefix \"\${prefix}\")
  string(REPLACE \"#\" \"\\\\#\" pcprefix \"\${pcprefix}\")
  file(READ \"${PROJECT_SOURCE_DIR}/cmake/qiro.pc.in\" text)
  string(REPLACE \"@CMAKE_INSTALL_PREFIX@\" \"\${pcprefix}\" text \"\${text}\")
  string(REPLACE \"@CMAKE_INSTALL_LIBDIR@\" \"${CMAKE_INSTALL_LIBDIR}\" text \"\${text}\")
  string(REPLACE \"@CMAKE_INSTALL_INCLUDEDIR@\" \"${CMAKE_INSTALL_INCLUDEDIR}\" text \"\${text}\")
  string(REPLACE \"@PROJECT_VERSION@\" \"${PROJECT_VERSION}\" text \"\${text}\")
  file(WRITE \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/qiro.pc\" \"\${text}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/qiro.pc\")
" COMPONENT runtime)
