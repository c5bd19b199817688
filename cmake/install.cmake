# Install rules and the Debian package.
#
# Layout (GNUInstallDirs; with the prefix /usr on Debian the library folder is lib/<triplet>):
#   bin/escala-report, bin/escala-plantdb   the command-line programs
#   bin/escala-host -> <libdir>/escala/bin/escala-host
#   <libdir>/escala/lib/libescala.so        the library a host loads, and the plant-database
#   <libdir>/escala/lib/libescala_plantdb_ext.so   extension for the sqlite3 shell
#   include/escala/escala_exports.h         the host's header
#   <libdir>/pkgconfig/escala.pc, <libdir>/cmake/escala/   pkg-config and find_package(escala)
#   share/man/man1/*.1.gz, share/doc/escala/  manual pages, README, copyright, changelog
#   /etc/xdg/escala/escala.conf             the system-wide settings (a conffile)
#
# The library is a plugin of its host, found by path, not by the dynamic linker: it lives in a
# private folder, without a version in its name. The private folder repeats the build tree's
# bin/ and lib/, so escala-host finds the library in ../lib beside its own file in both trees.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ESCALA_INSTALL_PRIVATEDIR ${CMAKE_INSTALL_LIBDIR}/escala)
set(ESCALA_INSTALL_PRIVATE_BINDIR ${ESCALA_INSTALL_PRIVATEDIR}/bin)
set(ESCALA_INSTALL_PRIVATE_LIBDIR ${ESCALA_INSTALL_PRIVATEDIR}/lib)
set(ESCALA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/escala)
set(ESCALA_INSTALL_SYSCONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/escala)
set(_pkg ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(_src ${CMAKE_CURRENT_SOURCE_DIR})

install(TARGETS escala-report escala-plantdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS escala-host RUNTIME DESTINATION ${ESCALA_INSTALL_PRIVATE_BINDIR})
file(RELATIVE_PATH _host_link /${CMAKE_INSTALL_BINDIR} /${ESCALA_INSTALL_PRIVATE_BINDIR}/escala-host)
install(CODE "
  set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/escala-host\")
  message(STATUS \"Installing: \${_link} -> ${_host_link}\")
  file(CREATE_LINK \"${_host_link}\" \"\${_link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_link}\")")

# The library and the extension, exported for find_package(escala): escala::escala carries the
# header's folder and the library's path (linked, or $<TARGET_FILE:escala::escala> for dlopen).
set_target_properties(escala_plantdb_ext PROPERTIES EXPORT_NAME plantdb_extension)
target_include_directories(escala INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS escala escala_plantdb_ext EXPORT escalaTargets
  LIBRARY DESTINATION ${ESCALA_INSTALL_PRIVATE_LIBDIR})
install(FILES ${_src}/src/library/escala_exports.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/escala)
install(EXPORT escalaTargets NAMESPACE escala:: DESTINATION ${ESCALA_INSTALL_CMAKEDIR})
configure_package_config_file(${_src}/cmake/escalaConfig.cmake.in ${_pkg}/escalaConfig.cmake
  INSTALL_DESTINATION ${ESCALA_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR ESCALA_INSTALL_PRIVATE_LIBDIR)
# 0.x: a new minor version may change the exports.
write_basic_package_version_file(${_pkg}/escalaConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${_pkg}/escalaConfig.cmake ${_pkg}/escalaConfigVersion.cmake
  DESTINATION ${ESCALA_INSTALL_CMAKEDIR})

# pkg-config: written at install time, so that its prefix is the one installed into.
file(READ ${_src}/cmake/escala.pc.in _pc_template)
install(CODE "
  set(ESCALA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(ESCALA_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(ESCALA_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(ESCALA_PC_VERSION \"${PROJECT_VERSION}\")
  set(_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/escala.pc\")
  message(STATUS \"Installing: \${_pc}\")
  file(CONFIGURE OUTPUT \"\${_pc}\" CONTENT [==[${_pc_template}]==] @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_pc}\")")

# Manual pages (the version filled in) and the changelog, compressed as Debian wants them.
set(ESCALA_MAN_PAGES escala-report escala-plantdb escala-host)
set(_gz)
foreach(page IN LISTS ESCALA_MAN_PAGES)
  configure_file(${_src}/docs/man/${page}.1 ${_pkg}/man/${page}.1 @ONLY)
  list(APPEND _gz ${_pkg}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${_pkg}/man/${page}.1.gz
    COMMAND gzip -9nf ${_pkg}/man/${page}.1 -c > ${_pkg}/man/${page}.1.gz
    DEPENDS ${_pkg}/man/${page}.1 VERBATIM)
  install(FILES ${_pkg}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(ESCALA_PACKAGE_MAINTAINER "escala maintainers <maintainers@users.noreply.c-seed-a1d0b354.example>"
  CACHE STRING "Maintainer of the Debian package (name <address>)")
string(TIMESTAMP ESCALA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${_src}/packaging/changelog.in ${_pkg}/changelog @ONLY)
add_custom_command(OUTPUT ${_pkg}/changelog.gz
  COMMAND gzip -9nf ${_pkg}/changelog -c > ${_pkg}/changelog.gz
  DEPENDS ${_pkg}/changelog VERBATIM)
list(APPEND _gz ${_pkg}/changelog.gz)
add_custom_target(escala_packaging_files ALL DEPENDS ${_gz})

# Everything the install rules take from the build tree: `cmake --build B --target escala_installable`.
add_custom_target(escala_installable DEPENDS
  escala escala_plantdb_ext escala-report escala-plantdb escala-host escala_packaging_files)

# Documentation: the README with its pictures (its links stay valid), copyright, changelog.
install(FILES ${_src}/README.md ${_src}/packaging/copyright ${_pkg}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${_src}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png" PATTERN man EXCLUDE)

# System-wide settings, read before the user's file (all keys commented out as shipped).
install(FILES ${_src}/packaging/escala.conf DESTINATION ${ESCALA_INSTALL_SYSCONFDIR})

# A stripped install (CPack's) drops the compiler's notes too, as Debian's own tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_f ${CMAKE_INSTALL_BINDIR}/escala-report ${CMAKE_INSTALL_BINDIR}/escala-plantdb
               ${ESCALA_INSTALL_PRIVATE_BINDIR}/escala-host ${ESCALA_INSTALL_PRIVATE_LIBDIR}/libescala.so
               ${ESCALA_INSTALL_PRIVATE_LIBDIR}/libescala_plantdb_ext.so)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_f}\" RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR \"strip failed on \${_f}\")
      endif()
    endforeach()
  endif()")

# The Debian package: scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME escala)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "escala")
set(CPACK_PACKAGE_CONTACT "${ESCALA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ESCALA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the linked libraries: Qt's SQLite driver (a plugin, the embedded plant database), Qt's
# Portuguese texts for its own dialogs, and the fonts the printed pages use.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n, fonts-liberation2")
file(READ ${_src}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
file(WRITE ${_pkg}/control/conffiles "${ESCALA_INSTALL_SYSCONFDIR}/escala.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
