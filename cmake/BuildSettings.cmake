set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(CCACHE ccache)
if(CCACHE)
  # Paths below the source folder are hashed relative to it, so that every checkout of the tree shares one cache.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# A fused multiply-add rounds once instead of twice, and would make pictures differ between processors.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-ffp-contract=off;-fno-math-errno>")
if(MINGW)
  # The wide kernels spill 32-byte registers to a stack that Windows aligns to 16 bytes only; aligned moves would fault.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wa,-muse-unaligned-vector-move>")
endif()
if(QORFX_CHECKED)
  add_compile_definitions(QORFX_CHECKED _GLIBCXX_ASSERTIONS)
endif()

# Sets `out` to the C++ files below `folder` that belong to the target platform. Files named *_windows*.cpp and
# everything in a directshow/ folder are for Windows alone, files named *_posix*.cpp for everything else.
function(qorfx_platform_sources out folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${folder}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cpp$|(^|/)directshow/")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
