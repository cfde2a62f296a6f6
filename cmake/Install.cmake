# The component "library" is the library, its header and a CMake package. The component "standins" is what the library
# finds beside itself at run time, played by the stand-ins: the installed-products library in its own folder, and the
# shipped configuration and the privileged helper in the Resources folder beside that. A maker installs only
# "library" and lays down her own programs in their place.
include(CMakePackageConfigHelpers)

set(library_dir lib)
set(resources_dir Resources)
set(package_dir ${library_dir}/cmake/KivoCoreLib)

install(TARGETS KivoCoreLib EXPORT KivoCoreLib LIBRARY DESTINATION ${library_dir} COMPONENT library
    INCLUDES DESTINATION include)
install(FILES include/KivoCoreLib.h DESTINATION include COMPONENT library)
install(EXPORT KivoCoreLib NAMESPACE KivoCoreLib:: FILE KivoCoreLibConfig.cmake DESTINATION ${package_dir}
    COMPONENT library)
write_basic_package_version_file(KivoCoreLibConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivoCoreLibConfigVersion.cmake DESTINATION ${package_dir} COMPONENT library)

install(TARGETS TREVO LIBRARY DESTINATION ${library_dir} COMPONENT standins)
install(TARGETS CorvaneExtensionsService RUNTIME DESTINATION ${resources_dir} COMPONENT standins)
install(FILES standins/LumoConfig.xml DESTINATION ${resources_dir} COMPONENT standins)
