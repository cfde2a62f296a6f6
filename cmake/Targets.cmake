# A folder is a target: it is built from every source file in and below it.

# Where the build lays out the library and what it finds beside itself.
set(KIVO_BUNDLE_DIR ${PROJECT_BINARY_DIR}/bundle)

function(kivo_sources_of folder result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# kivo_add_library(<folder> <what it may include>...)
# Makes kivo_<folder>. Its headers are included as "<folder>/Name.h".
function(kivo_add_library folder)
    kivo_sources_of(${folder} sources)
    add_library(kivo_${folder} STATIC ${sources})
    target_include_directories(kivo_${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(kivo_${folder} PUBLIC ${ARGN})
endfunction()

# kivo_add_tests(<folder> <libraries>... [RUNS <programs that the tests start>...])
# Makes <folder>_tests. CTest runs each test in a process of its own, under the folder's name as label.
function(kivo_add_tests folder)
    cmake_parse_arguments(PARSE_ARGV 1 tests "" "" RUNS)
    kivo_sources_of(${folder} sources)
    add_executable(${folder}_tests ${sources})
    target_link_libraries(${folder}_tests PRIVATE ${tests_UNPARSED_ARGUMENTS} kivo_test_support)
    if(tests_RUNS)
        add_dependencies(${folder}_tests ${tests_RUNS})
    endif()
    gtest_discover_tests(${folder}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES LABELS ${folder})
endfunction()
