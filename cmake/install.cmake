# SPDX-License-Identifier: BSD-2-Clause
# Installs the library, its header, a pkg-config file, a CMake package that gives
# difkit::difkit to find_package(difkit), and the licence.
include(CMakePackageConfigHelpers)

set(DIFKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/difkit)

install(TARGETS difkit EXPORT difkitTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/difkit/difkit.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/difkit)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT difkitTargets NAMESPACE difkit:: DESTINATION ${DIFKIT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/difkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/difkitConfig.cmake INSTALL_DESTINATION ${DIFKIT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/difkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/difkitConfig.cmake ${PROJECT_BINARY_DIR}/difkitConfigVersion.cmake
  DESTINATION ${DIFKIT_CMAKE_DIR})

# The pkg-config file is written at install time, so that the prefix is the one given
# to `cmake --install --prefix` rather than the one known at configure time.
if(BUILD_SHARED_LIBS)
  set(DIFKIT_PC_CFLAGS "")
else()
  set(DIFKIT_PC_CFLAGS " -DDIFKIT_STATIC")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(DIFKIT_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(DIFKIT_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(DIFKIT_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(DIFKIT_PC_LIBDIR [[${DIFKIT_PC_LIBDIR}]])
  set(DIFKIT_PC_INCLUDEDIR [[${DIFKIT_PC_INCLUDEDIR}]])
  set(DIFKIT_PC_CFLAGS [[${DIFKIT_PC_CFLAGS}]])
  set(PROJECT_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/difkit.pc.in]] [[${PROJECT_BINARY_DIR}/difkit.pc]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/difkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
