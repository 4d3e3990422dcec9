# Builds the OpenCL kernel program into the binaries: on Windows as resource 8204 of type OPENCL_SOURCE in every
# module that links the engine, elsewhere as an array in the engine. Both are made when CMake configures, which it
# does again whenever the kernels change.
function(qorfx_embed_opencl_kernels target kernels)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kernels})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  if(WIN32)
    # The hash makes the script change with the kernels, so that the resource is compiled again.
    file(SHA256 ${kernels} hash)
    file(CONFIGURE OUTPUT ${generated}/opencl_kernels.rc @ONLY CONTENT
         "// kernels @hash@\n8204 OPENCL_SOURCE \"@kernels@\"\n")
    target_sources(${target} INTERFACE $<BUILD_INTERFACE:${generated}/opencl_kernels.rc>)
  else()
    file(READ ${kernels} bytes HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    file(CONFIGURE OUTPUT ${generated}/opencl_kernels.cpp @ONLY CONTENT
"// Made from @kernels@ when the build was configured.
#include <string_view>

namespace qor {
namespace {

constexpr char kText[] = {@bytes@};

}  // namespace

extern const std::string_view kBuiltInOpenCLKernels;
const std::string_view kBuiltInOpenCLKernels(kText, sizeof(kText));

}  // namespace qor
")
    target_sources(${target} PRIVATE ${generated}/opencl_kernels.cpp)
  endif()
endfunction()
