set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Every folder ends up in one shared object that shows its host nothing but the public interface.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wformat -Wformat-security -Werror)
# GCC 12 reports overlapping copies that do not exist in optimised std::string concatenation.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
# A record may be built from its leading or designated members; the rest keep their defaults.
add_compile_options(-Wno-missing-field-initializers)

set(KIVO_SANITIZERS "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")
if(KIVO_SANITIZERS)
    add_compile_options(-fsanitize=${KIVO_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${KIVO_SANITIZERS})
endif()

# The fuzz targets link libFuzzer, which needs the coverage of all the code that they drive, not only their own.
option(KIVO_FUZZING "Build the fuzz targets for libFuzzer (clang) instead of replaying their corpora" OFF)
if(KIVO_FUZZING)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
