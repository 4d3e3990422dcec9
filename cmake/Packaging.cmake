include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qorfx)
install(TARGETS qorfx_engine qorfx_lcms2 EXPORT qorfx-targets)
install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qorfx FILES_MATCHING PATTERN "*.h")
install(EXPORT qorfx-targets NAMESPACE qorfx:: DESTINATION ${package_dir})
write_basic_package_version_file(qorfx-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/qorfx-config.cmake ${PROJECT_BINARY_DIR}/qorfx-config-version.cmake DESTINATION ${package_dir})
