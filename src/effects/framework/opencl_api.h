// The part of the OpenCL 1.1 interface that the engine uses, declared here because the runtime is found only when the
// engine runs: there is no link-time dependency, and no system header is needed on any build. The types and numbers
// are the published ones; the handles are opaque pointers that only the runtime looks into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

using cl_int = std::int32_t;
using cl_uint = std::uint32_t;
using cl_ulong = std::uint64_t;
using cl_bool = cl_uint;
using cl_bitfield = cl_ulong;

using cl_platform_id = struct OpenCLPlatform*;
using cl_device_id = struct OpenCLDevice*;
using cl_context = struct OpenCLContextObject*;
using cl_command_queue = struct OpenCLCommandQueue*;
using cl_mem = struct OpenCLMemory*;
using cl_program = struct OpenCLProgram*;
using cl_kernel = struct OpenCLKernel*;
using cl_event = struct OpenCLEvent*;
using cl_sampler = struct OpenCLSampler*;

using cl_device_type = cl_bitfield;
using cl_platform_info = cl_uint;
using cl_device_info = cl_uint;
using cl_command_queue_properties = cl_bitfield;
using cl_context_properties = std::intptr_t;
using cl_context_info = cl_uint;
using cl_command_queue_info = cl_uint;
using cl_channel_order = cl_uint;
using cl_channel_type = cl_uint;
using cl_mem_flags = cl_bitfield;
using cl_mem_object_type = cl_uint;
using cl_mem_info = cl_uint;
using cl_image_info = cl_uint;
using cl_buffer_create_type = cl_uint;
using cl_addressing_mode = cl_uint;
using cl_filter_mode = cl_uint;
using cl_sampler_info = cl_uint;
using cl_map_flags = cl_bitfield;
using cl_program_info = cl_uint;
using cl_program_build_info = cl_uint;
using cl_kernel_info = cl_uint;
using cl_kernel_work_group_info = cl_uint;
using cl_event_info = cl_uint;
using cl_profiling_info = cl_uint;

// The runtime reads this struct through the pointer given to clCreateImage2D or clCreateImage3D,
// and clGetSupportedImageFormats fills a whole array of them, so the layout is part of the binary
// interface. Two 32-bit fields without padding make 8 bytes an element. Adding, widening or
// reordering a field would make the runtime read the wrong words, and neither compiler nor linker
// would notice, because the functions are bound only at run time.
struct cl_image_format {
  // Must stay first, at offset 0. It says which channels a pixel has and in what order, not how
  // wide they are. Both fields are plain cl_uint underneath, so an initialiser with the two values
  // swapped still compiles and fails only when the runtime rejects the format.
  cl_channel_order image_channel_order;
  // Must stay second, at offset 4. It gives the storage type of a channel, and with the order
  // above it fixes the size of a pixel: four channels of 8 bits take 4 bytes, so a row of 100
  // pixels takes 400 bytes before any padding that a row pitch adds.
  cl_channel_type image_channel_data_type;
};

// Callbacks that the runtime calls back into.
using ClContextNotify = void (*)(const char* errorInfo, const void* privateInfo, std::size_t size, void* userData);
using ClMemDestructorNotify = void (*)(cl_mem memory, void* userData);
using ClBuildNotify = void (*)(cl_program program, void* userData);
using ClEventNotify = void (*)(cl_event event, cl_int status, void* userData);
using ClNativeKernel = void (*)(void* arguments);

// Success is zero and failures are negative, so a result is compared with this constant and not
// tested as a truth value, which would read backwards. Calls such as clGetDeviceIDs return the
// code, while those that return a handle, such as clCreateContext, write it through their error
// pointer. Callers start that variable at this value so that it is defined before the call.
inline constexpr cl_int kCLSuccess = 0;
// What clBuildProgram returns when the source itself does not compile or link, as opposed to a bad
// argument or a wrong state. It is the result for which the build log is most useful. GetProgram
// in opencl_context.cpp does not single it out: every result other than success is traced and ends
// with the program released. Being negative, it needs the signed cl_int; held in a cl_uint it
// would read 4294967285.
inline constexpr cl_int kCLBuildProgramFailure = -11;
// An OpenCL boolean is a 32-bit integer, not a C++ bool, so it has four bytes wherever the runtime
// reads it through a pointer. Passed as the blocking argument of a read, it lets the call return
// before the data has arrived; the host memory must then stay alive and untouched until the
// command's event, or a clFinish on the queue, shows that it is done.
inline constexpr cl_bool kCLFalse = 0;
// As the blocking argument of a read or map, this makes the call return only once the data can be
// used, so the host memory may be read at once and needs no event. The price is that the calling
// thread waits for the commands queued before it on an in-order queue, too.
inline constexpr cl_bool kCLTrue = 1;

// The platform queries answer with text, not numbers, so the buffer is an array of characters and
// the reported size includes the closing zero. This one starts with the interface version that the
// platform supports. SetUp in opencl_context.cpp only traces it and does not choose a platform by
// it.
inline constexpr cl_platform_info kCLPlatformVersion = 0x0901;
// Text that varies with the installed driver, so it suits a trace or a display better than a
// comparison. The numeric order of these three queries is not the order in which SetUp prints
// them: its trace line gives the vendor first, then this name, then the version.
inline constexpr cl_platform_info kCLPlatformName = 0x0902;
// Names whoever supplies the platform, which need not be the maker of each device in it, since a
// platform can also offer devices from others. With several drivers installed, the trace line for
// each platform index starts with this text, which helps to tell them apart.
inline constexpr cl_platform_info kCLPlatformVendor = 0x0903;

// The query is a 32-bit number but its answer is a cl_device_type, a 64-bit bit field, so the
// value buffer must have 8 bytes; with a cl_uint the call fails for lack of room. The answer may
// have more than one bit set, for instance 5 for a GPU that is also the default device, so it is
// tested with a mask and not for equality.
inline constexpr cl_device_info kCLDeviceType = 0x1000;
// The answer is a single cl_uint, so SetUp passes a 4-byte variable and its size. The variable
// starts at zero there, and ChooseOpenCLDevice passes over a zero, which means that a device whose
// query fails is not picked. Counts from different kinds of device do not compare well, since a
// unit of a GPU does far more at once than a unit of a CPU.
inline constexpr cl_device_info kCLDeviceMaxComputeUnits = 0x1002;

// The answer is a cl_uint that may already be out of date when the caller reads it, since another
// thread can retain or release the context meanwhile. It can help to find leaks but must not
// decide whether to release: each owner gives back exactly the references it took.
inline constexpr cl_context_info kCLContextReferenceCount = 0x1080;
// The answer is an array of cl_device_id, so its length is known only after a first call that asks
// for the size alone. On a 64-bit target a context over 2 devices reports 16 bytes, and dividing
// by the size of a handle gives the count. COpenCLContext keeps its own list in m_Devices, in the
// order it passed to clCreateContext.
inline constexpr cl_context_info kCLContextDevices = 0x1081;

// Has to be given when the queue is created, because clGetEventProfilingInfo fails for events of a
// queue without it. SetUp passes this bit alone, so it does not ask for out-of-order execution and
// the commands of its queue run in the order they were enqueued. Further properties are joined
// with a bitwise or.
inline constexpr cl_command_queue_properties kCLQueueProfilingEnable = 1 << 1;

// The three access flags are seen from the kernel, not from the host, and exclude one another, so
// just one of them goes into a flags argument. They are bits of a 64-bit field, 1, 2 and 4, which
// leaves room to join them with flags of other kinds. A flags argument of zero means the same
// access as this one.
inline constexpr cl_mem_flags kCLMemReadWrite = 1 << 0;
// For results that a kernel produces and the host, or a copy command, then fetches. Reading such
// memory inside a kernel is undefined, so a kernel that adds to what is already there needs the
// read-write flag instead. The host can still read it with clEnqueueReadBuffer.
inline constexpr cl_mem_flags kCLMemWriteOnly = 1 << 1;
// For inputs that a kernel does not change. The host can still fill such memory with
// clEnqueueWriteBuffer, since the limit applies to kernels alone; a kernel that writes to it has
// undefined results. Joining this bit with the write-only one, which would give 6, does not make
// read-write memory but an invalid argument.
inline constexpr cl_mem_flags kCLMemReadOnly = 1 << 2;

// The log is text of no fixed length and belongs to one program on one device, so
// clGetProgramBuildInfo needs both handles and is best called twice, first for the size and then
// for the text. It must be read before the program is released: GetProgram releases a program that
// fails to build and returns null, so its callers have no handle left to ask with.
inline constexpr cl_program_build_info kCLProgramBuildLog = 0x1183;
// The answer is a std::size_t, 8 bytes on a 64-bit target, and holds for one kernel on one device,
// so it can be asked only after the build. It bounds the product of the local sizes given to
// clEnqueueNDRangeKernel, not each size by itself: with an answer of 256, local sizes of 16 by 16
// fit, while 32 by 16 make 512 and are refused.
inline constexpr cl_kernel_work_group_info kCLKernelWorkGroupSize = 0x11B0;

// The four times are cl_ulong counts of nanoseconds on the device's clock, so each needs an 8-byte
// buffer and only differences between them mean anything; they do not compare with a host clock.
// They can be read once the command has completed, on a queue made with kCLQueueProfilingEnable.
// This one is the earliest of the four.
inline constexpr cl_profiling_info kCLProfilingCommandQueued = 0x1280;
// Taken when the host hands the command over to the device. The time since the queued mark is
// spent on the host side, where commands may be held back until a clFlush, a clFinish or a
// blocking call sends them on.
inline constexpr cl_profiling_info kCLProfilingCommandSubmit = 0x1281;
// Taken when the device begins the command. The gap since the submit mark is waiting time, for
// instance behind earlier commands on the same queue, and does not belong to the cost of the
// kernel itself.
inline constexpr cl_profiling_info kCLProfilingCommandStart = 0x1282;
// The end less the start gives the time the device spent on the command: a start of 1000000 and an
// end of 3500000 make 2500000 nanoseconds, or 2.5 milliseconds. Both are unsigned, so subtracting
// them the wrong way round wraps to a huge number instead of a negative one.
inline constexpr cl_profiling_info kCLProfilingCommandEnd = 0x1283;

/// The kinds of device a context may be made over, as the runtime numbers them.
enum class OpenCLDeviceType : cl_device_type {
  // Leaves the choice to each platform, which names one of its devices as the default. DevicesOf
  // casts the enumerator straight to the runtime's bit field, so these values must stay as
  // published and cannot be renumbered.
  Default = 1 << 0,
  // The host's own processors, offered only where a platform supports them. A platform without a
  // match answers with an error and not with an empty list; DevicesOf turns both into an empty
  // vector, so such a platform simply adds no candidates.
  CPU = 1 << 1,
  // Graphics devices, whether on a card of their own or built into the processor; the bit does not
  // tell the two apart. Each kind is a separate bit, so a mask of this and CPU would be 6, but a
  // scoped enumeration has no bitwise or of its own and the values must be cast first.
  GPU = 1 << 2,
  // Dedicated compute devices that are neither of the two kinds above. Asking for this alone
  // leaves them as the only candidates, and on a machine without one SetUp ends before it makes a
  // context.
  Accelerator = 1 << 3,
  // A mask, not a single kind: the low 32 bits are set and the upper 32 of the 64-bit type stay
  // clear, as the literal is unsigned and is not sign-extended. With it, a platform's list may mix
  // kinds, and SetUp then makes its context over all the devices of the chosen platform.
  All = 0xFFFFFFFF,
};

// Every entry point of the 1.1 interface as (name, result, parameters), in the order the loader binds them. The
// runtime's calling convention is the platform's only one on the 64-bit targets the engine is built for.
#define QORFX_OPENCL_ENTRY_POINTS(X)                                                                                   \
  X(clGetPlatformIDs, cl_int, (cl_uint entries, cl_platform_id * platforms, cl_uint * count))                          \
  X(clGetPlatformInfo, cl_int,                                                                                         \
    (cl_platform_id platform, cl_platform_info what, std::size_t size, void* value, std::size_t* sizeOut))             \
  X(clGetDeviceIDs, cl_int,                                                                                            \
    (cl_platform_id platform, cl_device_type type, cl_uint entries, cl_device_id * devices, cl_uint * count))          \
  X(clGetDeviceInfo, cl_int,                                                                                           \
    (cl_device_id device, cl_device_info what, std::size_t size, void* value, std::size_t* sizeOut))                   \
  X(clCreateContext, cl_context,                                                                                       \
    (const cl_context_properties* properties, cl_uint deviceCount, const cl_device_id* devices,                        \
     ClContextNotify notify, void* userData, cl_int* error))                                                           \
  X(clCreateContextFromType, cl_context,                                                                               \
    (const cl_context_properties* properties, cl_device_type type, ClContextNotify notify, void* userData,             \
     cl_int* error))                                                                                                   \
  X(clRetainContext, cl_int, (cl_context context))                                                                     \
  X(clReleaseContext, cl_int, (cl_context context))                                                                    \
  X(clGetContextInfo, cl_int,                                                                                          \
    (cl_context context, cl_context_info what, std::size_t size, void* value, std::size_t* sizeOut))                   \
  X(clCreateCommandQueue, cl_command_queue,                                                                            \
    (cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_int * error))                 \
  X(clRetainCommandQueue, cl_int, (cl_command_queue queue))                                                            \
  X(clReleaseCommandQueue, cl_int, (cl_command_queue queue))                                                           \
  X(clGetCommandQueueInfo, cl_int,                                                                                     \
    (cl_command_queue queue, cl_command_queue_info what, std::size_t size, void* value, std::size_t* sizeOut))         \
  X(clCreateBuffer, cl_mem, (cl_context context, cl_mem_flags flags, std::size_t size, void* host, cl_int* error))     \
  X(clCreateSubBuffer, cl_mem,                                                                                         \
    (cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type type, const void* info, cl_int* error))                  \
  X(clCreateImage2D, cl_mem,                                                                                           \
    (cl_context context, cl_mem_flags flags, const cl_image_format* format, std::size_t width, std::size_t height,     \
     std::size_t rowPitch, void* host, cl_int* error))                                                                 \
  X(clCreateImage3D, cl_mem,                                                                                           \
    (cl_context context, cl_mem_flags flags, const cl_image_format* format, std::size_t width, std::size_t height,     \
     std::size_t depth, std::size_t rowPitch, std::size_t slicePitch, void* host, cl_int* error))                      \
  X(clRetainMemObject, cl_int, (cl_mem memory))                                                                        \
  X(clReleaseMemObject, cl_int, (cl_mem memory))                                                                       \
  X(clGetSupportedImageFormats, cl_int,                                                                                \
    (cl_context context, cl_mem_flags flags, cl_mem_object_type type, cl_uint entries, cl_image_format * formats,      \
     cl_uint * count))                                                                                                 \
  X(clGetMemObjectInfo, cl_int,                                                                                        \
    (cl_mem memory, cl_mem_info what, std::size_t size, void* value, std::size_t* sizeOut))                            \
  X(clGetImageInfo, cl_int, (cl_mem image, cl_image_info what, std::size_t size, void* value, std::size_t* sizeOut))   \
  X(clSetMemObjectDestructorCallback, cl_int, (cl_mem memory, ClMemDestructorNotify notify, void* userData))           \
  X(clCreateSampler, cl_sampler,                                                                                       \
    (cl_context context, cl_bool normalized, cl_addressing_mode addressing, cl_filter_mode filter, cl_int * error))    \
  X(clRetainSampler, cl_int, (cl_sampler sampler))                                                                     \
  X(clReleaseSampler, cl_int, (cl_sampler sampler))                                                                    \
  X(clGetSamplerInfo, cl_int,                                                                                          \
    (cl_sampler sampler, cl_sampler_info what, std::size_t size, void* value, std::size_t* sizeOut))                   \
  X(clCreateProgramWithSource, cl_program,                                                                             \
    (cl_context context, cl_uint count, const char** strings, const std::size_t* lengths, cl_int* error))              \
  X(clCreateProgramWithBinary, cl_program,                                                                             \
    (cl_context context, cl_uint deviceCount, const cl_device_id* devices, const std::size_t* lengths,                 \
     const unsigned char** binaries, cl_int* binaryStatus, cl_int* error))                                             \
  X(clRetainProgram, cl_int, (cl_program program))                                                                     \
  X(clReleaseProgram, cl_int, (cl_program program))                                                                    \
  X(clBuildProgram, cl_int,                                                                                            \
    (cl_program program, cl_uint deviceCount, const cl_device_id* devices, const char* options, ClBuildNotify notify,  \
     void* userData))                                                                                                  \
  X(clUnloadCompiler, cl_int, ())                                                                                      \
  X(clGetProgramInfo, cl_int,                                                                                          \
    (cl_program program, cl_program_info what, std::size_t size, void* value, std::size_t* sizeOut))                   \
  X(clGetProgramBuildInfo, cl_int,                                                                                     \
    (cl_program program, cl_device_id device, cl_program_build_info what, std::size_t size, void* value,               \
     std::size_t* sizeOut))                                                                                            \
  X(clCreateKernel, cl_kernel, (cl_program program, const char* name, cl_int* error))                                  \
  X(clCreateKernelsInProgram, cl_int, (cl_program program, cl_uint entries, cl_kernel * kernels, cl_uint * count))     \
  X(clRetainKernel, cl_int, (cl_kernel kernel))                                                                        \
  X(clReleaseKernel, cl_int, (cl_kernel kernel))                                                                       \
  X(clSetKernelArg, cl_int, (cl_kernel kernel, cl_uint index, std::size_t size, const void* value))                    \
  X(clGetKernelInfo, cl_int,                                                                                           \
    (cl_kernel kernel, cl_kernel_info what, std::size_t size, void* value, std::size_t* sizeOut))                      \
  X(clGetKernelWorkGroupInfo, cl_int,                                                                                  \
    (cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info what, std::size_t size, void* value,             \
     std::size_t* sizeOut))                                                                                            \
  X(clWaitForEvents, cl_int, (cl_uint count, const cl_event* events))                                                  \
  X(clGetEventInfo, cl_int, (cl_event event, cl_event_info what, std::size_t size, void* value, std::size_t* sizeOut)) \
  X(clCreateUserEvent, cl_event, (cl_context context, cl_int * error))                                                 \
  X(clRetainEvent, cl_int, (cl_event event))                                                                           \
  X(clReleaseEvent, cl_int, (cl_event event))                                                                          \
  X(clSetUserEventStatus, cl_int, (cl_event event, cl_int status))                                                     \
  X(clSetEventCallback, cl_int, (cl_event event, cl_int status, ClEventNotify notify, void* userData))                 \
  X(clGetEventProfilingInfo, cl_int,                                                                                   \
    (cl_event event, cl_profiling_info what, std::size_t size, void* value, std::size_t* sizeOut))                     \
  X(clFlush, cl_int, (cl_command_queue queue))                                                                         \
  X(clFinish, cl_int, (cl_command_queue queue))                                                                        \
  X(clEnqueueReadBuffer, cl_int,                                                                                       \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, std::size_t offset, std::size_t size, void* host,        \
     cl_uint waitCount, const cl_event* waitList, cl_event* event))                                                    \
  X(clEnqueueReadBufferRect, cl_int,                                                                                   \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, const std::size_t* bufferOrigin,                         \
     const std::size_t* hostOrigin, const std::size_t* region, std::size_t bufferRowPitch,                             \
     std::size_t bufferSlicePitch, std::size_t hostRowPitch, std::size_t hostSlicePitch, void* host,                   \
     cl_uint waitCount, const cl_event* waitList, cl_event* event))                                                    \
  X(clEnqueueWriteBuffer, cl_int,                                                                                      \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, std::size_t offset, std::size_t size, const void* host,  \
     cl_uint waitCount, const cl_event* waitList, cl_event* event))                                                    \
  X(clEnqueueWriteBufferRect, cl_int,                                                                                  \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, const std::size_t* bufferOrigin,                         \
     const std::size_t* hostOrigin, const std::size_t* region, std::size_t bufferRowPitch,                             \
     std::size_t bufferSlicePitch, std::size_t hostRowPitch, std::size_t hostSlicePitch, const void* host,             \
     cl_uint waitCount, const cl_event* waitList, cl_event* event))                                                    \
  X(clEnqueueCopyBuffer, cl_int,                                                                                       \
    (cl_command_queue queue, cl_mem source, cl_mem target, std::size_t sourceOffset, std::size_t targetOffset,         \
     std::size_t size, cl_uint waitCount, const cl_event* waitList, cl_event* event))                                  \
  X(clEnqueueCopyBufferRect, cl_int,                                                                                   \
    (cl_command_queue queue, cl_mem source, cl_mem target, const std::size_t* sourceOrigin,                            \
     const std::size_t* targetOrigin, const std::size_t* region, std::size_t sourceRowPitch,                           \
     std::size_t sourceSlicePitch, std::size_t targetRowPitch, std::size_t targetSlicePitch, cl_uint waitCount,        \
     const cl_event* waitList, cl_event* event))                                                                       \
  X(clEnqueueReadImage, cl_int,                                                                                        \
    (cl_command_queue queue, cl_mem image, cl_bool blocking, const std::size_t* origin, const std::size_t* region,     \
     std::size_t rowPitch, std::size_t slicePitch, void* host, cl_uint waitCount, const cl_event* waitList,            \
     cl_event* event))                                                                                                 \
  X(clEnqueueWriteImage, cl_int,                                                                                       \
    (cl_command_queue queue, cl_mem image, cl_bool blocking, const std::size_t* origin, const std::size_t* region,     \
     std::size_t rowPitch, std::size_t slicePitch, const void* host, cl_uint waitCount, const cl_event* waitList,      \
     cl_event* event))                                                                                                 \
  X(clEnqueueCopyImage, cl_int,                                                                                        \
    (cl_command_queue queue, cl_mem source, cl_mem target, const std::size_t* sourceOrigin,                            \
     const std::size_t* targetOrigin, const std::size_t* region, cl_uint waitCount, const cl_event* waitList,          \
     cl_event* event))                                                                                                 \
  X(clEnqueueCopyImageToBuffer, cl_int,                                                                                \
    (cl_command_queue queue, cl_mem source, cl_mem target, const std::size_t* sourceOrigin, const std::size_t* region, \
     std::size_t targetOffset, cl_uint waitCount, const cl_event* waitList, cl_event* event))                          \
  X(clEnqueueCopyBufferToImage, cl_int,                                                                                \
    (cl_command_queue queue, cl_mem source, cl_mem target, std::size_t sourceOffset, const std::size_t* targetOrigin,  \
     const std::size_t* region, cl_uint waitCount, const cl_event* waitList, cl_event* event))                         \
  X(clEnqueueMapBuffer, void*,                                                                                         \
    (cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags, std::size_t offset,                  \
     std::size_t size, cl_uint waitCount, const cl_event* waitList, cl_event* event, cl_int* error))                   \
  X(clEnqueueMapImage, void*,                                                                                          \
    (cl_command_queue queue, cl_mem image, cl_bool blocking, cl_map_flags flags, const std::size_t* origin,            \
     const std::size_t* region, std::size_t* rowPitch, std::size_t* slicePitch, cl_uint waitCount,                     \
     const cl_event* waitList, cl_event* event, cl_int* error))                                                        \
  X(clEnqueueUnmapMemObject, cl_int,                                                                                   \
    (cl_command_queue queue, cl_mem memory, void* mapped, cl_uint waitCount, const cl_event* waitList,                 \
     cl_event* event))                                                                                                 \
  X(clEnqueueNDRangeKernel, cl_int,                                                                                    \
    (cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const std::size_t* offset,                          \
     const std::size_t* globalSize, const std::size_t* localSize, cl_uint waitCount, const cl_event* waitList,         \
     cl_event* event))                                                                                                 \
  X(clEnqueueTask, cl_int,                                                                                             \
    (cl_command_queue queue, cl_kernel kernel, cl_uint waitCount, const cl_event* waitList, cl_event* event))          \
  X(clEnqueueNativeKernel, cl_int,                                                                                     \
    (cl_command_queue queue, ClNativeKernel function, void* arguments, std::size_t argumentsSize, cl_uint memoryCount, \
     const cl_mem* memoryList, const void** memoryLocations, cl_uint waitCount, const cl_event* waitList,              \
     cl_event* event))                                                                                                 \
  X(clEnqueueMarker, cl_int, (cl_command_queue queue, cl_event * event))                                               \
  X(clEnqueueWaitForEvents, cl_int, (cl_command_queue queue, cl_uint count, const cl_event* events))                   \
  X(clEnqueueBarrier, cl_int, (cl_command_queue queue))                                                                \
  X(clGetExtensionFunctionAddress, void*, (const char* name))

}  // namespace qor
