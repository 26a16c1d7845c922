# What `make install` and the package put where: the programs, their man
# pages, and the mapping library with its headers, CMake package and
# pkg-config file.
include(CMakePackageConfigHelpers)

# Both mappings in one library for other programs; each filter still links
# only its own.
add_library(big5cns STATIC $<TARGET_OBJECTS:big5cns_big5tocns> $<TARGET_OBJECTS:big5cns_cnstobig5>
  $<TARGET_OBJECTS:big5cns_common>)
target_include_directories(big5cns PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/big5tocns/include>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/cnstobig5/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(big5cns PUBLIC big5cns_codespace)

install(TARGETS big5cns big5cns_codespace EXPORT big5cnsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/common/include/big5cns/codespace.h
  ${PROJECT_SOURCE_DIR}/common/include/big5cns/offset_table.h
  ${PROJECT_SOURCE_DIR}/big5tocns/include/big5cns/big5tocns.h
  ${PROJECT_SOURCE_DIR}/cnstobig5/include/big5cns/cnstobig5.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/big5cns)
install(EXPORT big5cnsTargets NAMESPACE big5cns::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/big5cnsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/big5cnsConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/big5cnsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/big5cnsConfig.cmake ${PROJECT_BINARY_DIR}/big5cnsConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/big5cns)
# The prefix goes in at install time, so that the file fits wherever it lands.
install(CODE "
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/big5cns.pc.in\" \"${PROJECT_BINARY_DIR}/big5cns.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/big5cns.pc\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
")

install(FILES ${PROJECT_SOURCE_DIR}/man/big5tocns.1 ${PROJECT_SOURCE_DIR}/man/cnstobig5.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: a .deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME big5cns)
set(CPACK_PACKAGE_VENDOR "big5cns developers")
set(CPACK_PACKAGE_CONTACT "big5cns developers <big5cns@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Big5 to and from 7-bit ISO-2022 CNS 11643 text filters")
set(CPACK_PACKAGE_DESCRIPTION
  "big5tocns converts Big5 text to a 7-bit ISO/IEC 2022 stream of CNS 11643 planes 1 and 2, and cnstobig5 converts it back. They stream, run in constant memory and report read and write errors. The package also holds the mapping library and its headers.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
