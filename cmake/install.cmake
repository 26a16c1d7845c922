# What `make install` and the package put where: the programs, their man
# pages, and the mapping library with its headers, CMake package and
# pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS big5cns big5cns_shared EXPORT big5cnsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(FILES
  ${PROJECT_SOURCE_DIR}/common/include/big5cns/codespace.h
  ${PROJECT_SOURCE_DIR}/common/include/big5cns/offset_table.h
  ${PROJECT_SOURCE_DIR}/common/include/big5cns/stream.h
  ${PROJECT_SOURCE_DIR}/big5tocns/include/big5cns/big5tocns.h
  ${PROJECT_SOURCE_DIR}/big5tocns/include/big5cns/big5tocns_stream.h
  ${PROJECT_SOURCE_DIR}/cnstobig5/include/big5cns/cnstobig5.h
  ${PROJECT_SOURCE_DIR}/cnstobig5/include/big5cns/cnstobig5_stream.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/big5cns)
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/big5cns.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The link name of the shared library belongs with the headers.
install(TARGETS big5cns_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_ONLY)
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
install(FILES ${PROJECT_SOURCE_DIR}/man/big5cns.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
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
