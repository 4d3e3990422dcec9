// The declarations of opencl_api.h checked against the system's OpenCL header, on the builds that have one.
#include "effects/framework/opencl_api.h"

#include <gtest/gtest.h>

// The CL headers read both macros while they are being parsed, so the definitions must stand
// before the include and would have no effect after it. 110 selects the declarations of OpenCL
// 1.1.
#define CL_TARGET_OPENCL_VERSION 110
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#include <CL/cl.h>

namespace qor {
namespace {

// Inside qor the plain name would find qor's own type, so the leading :: is what reaches the
// system header's. Only sizes are compared: two fields of equal size that changed places would
// still pass.
static_assert(sizeof(qor::cl_image_format) == sizeof(::cl_image_format));
static_assert(sizeof(qor::cl_context_properties) == sizeof(::cl_context_properties));

TEST(OpenCLApi, HasTheNumbersOfTheSystemHeader) {
  const struct {
    // One unsigned 64-bit type holds flags and error codes alike. Braces refuse to narrow a
    // negative constant, hence the casts on the build failure: -11 becomes 2^64 - 11 on both
    // sides. The scoped device types need a cast because they never convert implicitly.
    cl_ulong Ours, Theirs;
  } cases[] = {
      {kCLSuccess, CL_SUCCESS},
      {static_cast<cl_ulong>(kCLBuildProgramFailure), static_cast<cl_ulong>(CL_BUILD_PROGRAM_FAILURE)},
      {kCLTrue, CL_TRUE},
      {kCLPlatformVersion, CL_PLATFORM_VERSION},
      {kCLPlatformName, CL_PLATFORM_NAME},
      {kCLPlatformVendor, CL_PLATFORM_VENDOR},
      {kCLDeviceType, CL_DEVICE_TYPE},
      {kCLDeviceMaxComputeUnits, CL_DEVICE_MAX_COMPUTE_UNITS},
      {kCLContextReferenceCount, CL_CONTEXT_REFERENCE_COUNT},
      {kCLContextDevices, CL_CONTEXT_DEVICES},
      {kCLQueueProfilingEnable, CL_QUEUE_PROFILING_ENABLE},
      {kCLMemReadWrite, CL_MEM_READ_WRITE},
      {kCLMemWriteOnly, CL_MEM_WRITE_ONLY},
      {kCLMemReadOnly, CL_MEM_READ_ONLY},
      {kCLProgramBuildLog, CL_PROGRAM_BUILD_LOG},
      {kCLKernelWorkGroupSize, CL_KERNEL_WORK_GROUP_SIZE},
      {kCLProfilingCommandQueued, CL_PROFILING_COMMAND_QUEUED},
      {kCLProfilingCommandSubmit, CL_PROFILING_COMMAND_SUBMIT},
      {kCLProfilingCommandStart, CL_PROFILING_COMMAND_START},
      {kCLProfilingCommandEnd, CL_PROFILING_COMMAND_END},
      {static_cast<cl_ulong>(OpenCLDeviceType::Default), CL_DEVICE_TYPE_DEFAULT},
      {static_cast<cl_ulong>(OpenCLDeviceType::CPU), CL_DEVICE_TYPE_CPU},
      {static_cast<cl_ulong>(OpenCLDeviceType::GPU), CL_DEVICE_TYPE_GPU},
      {static_cast<cl_ulong>(OpenCLDeviceType::Accelerator), CL_DEVICE_TYPE_ACCELERATOR},
      {static_cast<cl_ulong>(OpenCLDeviceType::All), CL_DEVICE_TYPE_ALL},
  };
  // The rows carry no names, so a failure prints the row's index, counted from 0.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].Ours, cases[i].Theirs) << i;
}

}  // namespace
}  // namespace qor
