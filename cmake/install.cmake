# SPDX-License-Identifier: BSD-2-Clause
# What `make install` and the package put where: the programs, their man
# pages, and the mapping library with its headers, CMake package and
# pkg-config file.
include(CMakePackageConfigHelpers)

# Three parts, as a distribution splits them: the programs, the shared
# library, and what building against the library takes.
install(TARGETS big5cns_shared EXPORT big5cnsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        NAMELINK_COMPONENT development)
install(TARGETS big5cns_static EXPORT big5cnsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# The public headers alone: the C interface and the C++ one over it.
install(FILES ${PROJECT_SOURCE_DIR}/include/big5cns.h ${PROJECT_SOURCE_DIR}/include/big5cns.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT big5cnsTargets NAMESPACE big5cns::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/big5cnsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/big5cnsConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/big5cnsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/big5cnsConfig.cmake ${PROJECT_BINARY_DIR}/big5cnsConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns COMPONENT development)
# The prefix goes in at install time, so that the file fits wherever it lands.
install(CODE "
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/big5cns.pc.in\" \"${PROJECT_BINARY_DIR}/big5cns.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/big5cns.pc\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
" COMPONENT development)

# Manual pages compressed, without a time stamp; each package's copyright
# (the licence) and changelog in its documentation folder.
set(BIG5CNS_MAINTAINER "big5cns developers <maintainers@big5cns.org>" CACHE STRING
    "Maintainer of the packages, name and address")
set(man_pages big5tocns.1 cnstobig5.1 big5cns.3)
set(compressed)
foreach(page ${man_pages} changelog)
  if(page STREQUAL changelog)
    set(from ${PROJECT_SOURCE_DIR}/packaging/changelog)
    set(to ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
  else()
    set(from ${PROJECT_SOURCE_DIR}/man/${page})
    set(to ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endif()
  add_custom_command(OUTPUT ${to} DEPENDS ${from}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${from} > ${to} VERBATIM)
  list(APPEND compressed ${to})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/man/big5tocns.1.gz ${PROJECT_BINARY_DIR}/man/cnstobig5.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${PROJECT_BINARY_DIR}/man/big5cns.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
        COMPONENT development)
set(components programs runtime development)
if(TARGET big5cns_python)
  list(APPEND components python)
endif()
foreach(component ${components})
  set(package_of_programs big5cns)
  set(package_of_runtime libbig5cns${PROJECT_VERSION_MAJOR})
  set(package_of_development libbig5cns-dev)
  set(package_of_python python3-big5cns)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
                ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_of_${component}}
          COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/big5cns
        COMPONENT programs)

# make package: a .deb for each part.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                OUTPUT_VARIABLE BIG5CNS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT BIG5CNS_SOURCE_DATE_EPOCH)
  set(BIG5CNS_SOURCE_DATE_EPOCH 0)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME big5cns)
set(CPACK_PACKAGE_VENDOR "big5cns developers")
set(CPACK_PACKAGE_CONTACT "${BIG5CNS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "") # each package's first line is its own
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE big5cns)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME big5cns)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "Big5 to and from 7-bit ISO-2022 CNS 11643 text filters
big5tocns converts Big5 text to a 7-bit ISO/IEC 2022 stream of CNS 11643
planes 1 and 2, and cnstobig5 converts it back. They map by arithmetic over
two constant step tables, stream, run in constant memory, and report read
and write errors.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbig5cns${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Its shlibs file, and ldconfig run by a trigger rather than by scripts.
configure_file(${PROJECT_SOURCE_DIR}/packaging/shlibs.in ${PROJECT_BINARY_DIR}/packaging/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/post-build.cmake)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Big5 to and from 7-bit ISO-2022 CNS 11643 conversion library
libbig5cns converts between Big5 text and a 7-bit ISO/IEC 2022 stream of
CNS 11643 planes 1 and 2, fed in chunks of any size, with no allocation,
through a C interface and a C++ one.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbig5cns-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libbig5cns${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-1)")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Big5 to and from 7-bit ISO-2022 CNS 11643 conversion library (development)
libbig5cns converts between Big5 text and a 7-bit ISO/IEC 2022 stream of
CNS 11643 planes 1 and 2, fed in chunks of any size, with no allocation,
through a C interface and a C++ one.
.
This package holds the headers, the static library, the CMake package, the
pkg-config file and the manual page.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-big5cns)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
# libbig5cns.so.2 comes from the sibling package, built beside this one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "libbig5cns${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION}), python3 (>= 3.11)")
# Byte code made and removed by Debian's own tools, as its Python policy has it.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/python/postinst
    ${PROJECT_SOURCE_DIR}/packaging/python/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Big5 to and from 7-bit ISO-2022 CNS 11643 conversion for Python 3
The module big5cns converts between Big5 text and a 7-bit ISO/IEC 2022
stream of CNS 11643 planes 1 and 2, over libbig5cns: one-shot functions on
any bytes-like object, incremental converters, and the text codec
cns11643-7bit, registered on import.")

include(CPack)
