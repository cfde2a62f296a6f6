# The library, its header and a CMake package. The stand-ins are never installed.
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/KivoCoreLib)
install(TARGETS KivoCoreLib EXPORT KivoCoreLib LIBRARY DESTINATION lib INCLUDES DESTINATION include)
install(FILES include/KivoCoreLib.h DESTINATION include)
install(EXPORT KivoCoreLib NAMESPACE KivoCoreLib:: FILE KivoCoreLibConfig.cmake DESTINATION ${package_dir})

write_basic_package_version_file(KivoCoreLibConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivoCoreLibConfigVersion.cmake DESTINATION ${package_dir})
