/*
 * Demosaics a whole image in place on the OpenCL device. RunOpenCL turns away the runs that the
 * device cannot do, makes or reuses the kernels, takes the queue, copies the image into a device
 * buffer, sends it through the chain of kernels and reads it back over the source. The source's
 * pixels are only read until that last step, so an earlier device failure can still pass the run
 * to the processor. Each launch finishes before the next starts, and each kernel works on what the
 * one before it left in the buffer.
 */
#include "develop/stages/demosaic_opencl.h"

#include <algorithm>
#include <utility>

#include "develop/stages/demosaic.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

constexpr int kBytesPerPixel = 8;

// Releases an OpenCL object of the runtime when it goes.
template <class Object, cl_int (*OpenCLLibrary::*Release)(Object)>
class Owned {
 public:
  // Takes over the caller's reference. Null is allowed and means that there is nothing to release.
  Owned(const OpenCLLibrary& api, Object object) : m_Api(api), m_Object(object) {}
  ~Owned() {
    if (m_Object != nullptr) (m_Api.*Release)(m_Object);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Object Get() const { return m_Object; }
  // For calls that hand back an object through a pointer. The old value is overwritten without a
  // release, so this is for a holder that is still empty.
  Object* Out() { return &m_Object; }

 private:
  const OpenCLLibrary& m_Api;
  Object m_Object;
};

using OwnedBuffer = Owned<cl_mem, &OpenCLLibrary::clReleaseMemObject>;
using OwnedEvent = Owned<cl_event, &OpenCLLibrary::clReleaseEvent>;

// Holds the context's queue from a successful TryLock to the end of the run.
class QueueHold {
 public:
  explicit QueueHold(COpenCLContext& context) : m_Context(context), m_bHeld(context.TryLock()) {}
  ~QueueHold() {
    // After a failed TryLock the queue belongs to another run, and unlocking it here would end
    // that run's hold.
    if (m_bHeld) m_Context.Unlock();
  }
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;
  bool IsHeld() const { return m_bHeld; }

 private:
  COpenCLContext& m_Context;
  bool m_bHeld;
};

// Traces how long a finished command took on the device, in whole milliseconds.
void TraceTiming(const OpenCLLibrary& api, cl_event event, const char* what) {
  cl_ulong start = 0, end = 0;
  api.clGetEventProfilingInfo(event, kCLProfilingCommandStart, sizeof(start), &start, nullptr);
  api.clGetEventProfilingInfo(event, kCLProfilingCommandEnd, sizeof(end), &end, nullptr);
  // The times are unsigned, so an end before the start would wrap to a huge number. If both
  // queries fail, both times stay 0 and the trace shows 0. A command of 2,700,000 ns is shown as
  // 2.
  const double nanoseconds = end > start ? static_cast<double>(end - start) : 0.0;
  DebugTrace("Timing %s = %d\n", what, Truncate<int>(nanoseconds * 0.000001));
}

// The device's side of one run: the image in `buffer`, `snapshot` as large for the median.
class DeviceRun {
 public:
  DeviceRun(const COpenCLContext& context, const DemosaicKernels& kernels, cl_mem buffer, cl_mem snapshot, int width,
            int height, std::size_t bytes)
      : m_Api(*context.Api()),
        m_Context(context),
        m_Kernels(kernels),
        m_Buffer(buffer),
        m_Snapshot(snapshot),
        m_Width(width),
        m_Height(height),
        m_Bytes(bytes) {}

  // The first error of the write counts with the first kernel's.
  cl_int Write(const void* bits) const {
    OwnedEvent event(m_Api, nullptr);
    cl_int error =
        m_Api.clEnqueueWriteBuffer(m_Context.Queue(), m_Buffer, kCLTrue, 0, m_Bytes, bits, 0, nullptr, event.Out());
    if (error == kCLSuccess) error = m_Api.clWaitForEvents(1, event.Out());
    if (error == kCLSuccess) TraceTiming(m_Api, event.Get(), "Write");
    return error;
  }

  // Sets the arguments, launches over the whole image in groups of the kernel's own size and waits for it.
  // `argument3` is the pattern word, or the gains for the balance. `pending` is an error left from before.
  bool Launch(DemosaicKernel which, const void* argument3, std::size_t argument3Size, const char* what,
              cl_int pending = kCLSuccess) const {
    const cl_kernel kernel = m_Kernels[which];
    cl_int error = pending;
    // The codes are OR-ed so that one test covers all the calls: the result is 0 only if each of
    // them succeeded. After several failures the traced number can be a mixture, as -48 and -51
    // give -35.
    error |= m_Api.clSetKernelArg(kernel, 0, sizeof(cl_mem), &m_Buffer);
    error |= m_Api.clSetKernelArg(kernel, 1, sizeof(int), &m_Width);
    error |= m_Api.clSetKernelArg(kernel, 2, sizeof(int), &m_Height);
    error |= m_Api.clSetKernelArg(kernel, 3, argument3Size, argument3);
    if (which == DemosaicKernel::Median) error |= m_Api.clSetKernelArg(kernel, 4, sizeof(cl_mem), &m_Snapshot);
    std::size_t group = 0;
    error |= m_Api.clGetKernelWorkGroupInfo(kernel, m_Context.Devices()[0], kCLKernelWorkGroupSize, sizeof(group),
                                            &group, nullptr);
    // The group size is also the local size of the launch, which may not be 0.
    group = std::max<std::size_t>(group, 1);
    // The global size has to be a multiple of the local size. With 1000 columns and groups of 256
    // the launch spans 1024, that is, 24 columns past the right edge. The rows need no padding
    // because a group is one row high.
    const std::size_t global[2] = {PaddedGlobalWidth(m_Width, group), static_cast<std::size_t>(m_Height)};
    const std::size_t local[2] = {group, 1};
    OwnedEvent event(m_Api, nullptr);
    if (error == kCLSuccess)
      error =
          m_Api.clEnqueueNDRangeKernel(m_Context.Queue(), kernel, 2, nullptr, global, local, 0, nullptr, event.Out());
    if (error == kCLSuccess) error = m_Api.clFinish(m_Context.Queue());
    // clFinish tells that the queue has drained, not that this command succeeded; waiting on its
    // event brings out a failure during execution.
    if (error == kCLSuccess) error = m_Api.clWaitForEvents(1, event.Out());
    if (error != kCLSuccess) {
      DebugTrace("Error running %s = %d %s\n", kDemosaicKernelNames[static_cast<std::size_t>(which)], error,
                 GetOpenCLErrorName(error));
      return false;
    }
    TraceTiming(m_Api, event.Get(), what);
    return true;
  }

  // The median reads the image as the kernels before it left it.
  bool TakeSnapshot() const {
    // Only the queueing of the copy is checked and nothing waits for it here, so the median's
    // launch counts on the queue running its commands in order.
    return m_Api.clEnqueueCopyBuffer(m_Context.Queue(), m_Buffer, m_Snapshot, 0, 0, m_Bytes, 0, nullptr, nullptr) ==
           kCLSuccess;
  }

  cl_int Read(void* bits) const {
    OwnedEvent event(m_Api, nullptr);
    cl_int error =
        m_Api.clEnqueueReadBuffer(m_Context.Queue(), m_Buffer, kCLTrue, 0, m_Bytes, bits, 0, nullptr, event.Out());
    if (error == kCLSuccess) error = m_Api.clWaitForEvents(1, event.Out());
    if (error == kCLSuccess) TraceTiming(m_Api, event.Get(), "Read");
    return error;
  }

 private:
  const OpenCLLibrary& m_Api;
  const COpenCLContext& m_Context;
  const DemosaicKernels& m_Kernels;
  // Both buffers are borrowed: the caller releases them and has to keep them until the run is
  // over.
  cl_mem m_Buffer;
  cl_mem m_Snapshot;
  int m_Width;
  int m_Height;
  std::size_t m_Bytes;
};

// The chain of kernels, with the gains as the device takes them.
bool RunChain(const DeviceRun& run, std::uint32_t pattern, const DemosaicGains& gains, cl_int writeError) {
  const auto withPattern = [&](DemosaicKernel kernel, const char* what) {
    return run.Launch(kernel, &pattern, sizeof(pattern), what);
  };
  // The first failure ends the chain. A failed write arrives here as the pending error and stops
  // the first launch before it is queued. Parts 5 and 6 repeat parts 2 and 3 because red and blue
  // rest on the green that part 4 has just changed. The snapshot has to come after part 6, or the
  // median would read older values.
  return run.Launch(DemosaicKernel::ColourBalance, gains.Gains.data(), sizeof(gains.Gains), "Color Balance",
                    writeError) &&
         withPattern(DemosaicKernel::Green, "Part 1") && withPattern(DemosaicKernel::RedAtBlueBlueAtRed, "Part 2") &&
         withPattern(DemosaicKernel::RedAndBlueAtGreen, "Part 3") &&
         withPattern(DemosaicKernel::EnhanceGreen, "Part 4") &&
         withPattern(DemosaicKernel::RedAtBlueBlueAtRed, "Part 5") &&
         withPattern(DemosaicKernel::RedAndBlueAtGreen, "Part 6") && run.TakeSnapshot() &&
         withPattern(DemosaicKernel::Median, "Part 7") &&
         run.Launch(DemosaicKernel::ColourBalance, gains.Inverse.data(), sizeof(gains.Inverse), "Undo Color Balance") &&
         withPattern(DemosaicKernel::Border, "Border Interp");
}

}  // namespace

std::size_t PaddedGlobalWidth(int width, std::size_t groupSize) {
  if (width <= 0) return 0;
  const std::size_t group = std::max<std::size_t>(groupSize, 1);
  // With groups of 64, a width of 1000 gives 1063 / 64 = 16 groups, so 1024; a width of 1024 gives
  // 1087 / 64 = 16 as well and stays 1024.
  return (static_cast<std::size_t>(width) + group - 1) / group * group;
}

bool DemosaicKernelsHandle(std::uint32_t pattern) {
  // The codes repeat after 8 rows and 2 columns, so the 16 sites visited below stand for the whole
  // image. Starting at row 8 and column 2 keeps the neighbours' coordinates from going negative.
  const auto code = [&](int row, int column) { return CFAColourAt(pattern, row & 7, column & 1); };
  for (int row = 8; row < 16; ++row) {
    for (int column = 2; column < 4; ++column) {
      const int k = code(row, column);
      if (k == 0 || k == 2) {
        for (const int dy : {-1, 1}) {
          for (const int dx : {-1, 1}) {
            // 2 - k swaps the codes 0 and 2. With rows 0 1 and 1 2 in turn, the site (8, 2) has
            // code 0 and its diagonal (7, 1) has code 2, as required.
            if (code(row + dy, column + dx) != 2 - k) return false;
          }
        }
      } else {
        // Codes 1 and 3 both come here and count as green. In the same pattern the site (8, 3)
        // sees 2 above and below and 0 on either side, so it passes.
        for (const int neighbour :
             {code(row - 1, column), code(row + 1, column), code(row, column - 1), code(row, column + 1)}) {
          if (neighbour != 0 && neighbour != 2) return false;
        }
      }
    }
  }
  return true;
}

// Each early return leaves the object not ready, with null kernels that the destructor skips.
DemosaicKernels::DemosaicKernels(OpenCLContextHandle context) : m_Context(std::move(context)) {
  if (!m_Context || !m_Context->IsLibraryLoaded()) return;
  const DeltaTimer timer("Build Programs & Kernels");
  const cl_program program = m_Context->GetProgram(0);
  if (program == nullptr) return;
  const OpenCLLibrary& api = *m_Context->Api();
  bool all = true;
  for (std::size_t i = 0; i < m_Kernels.size(); ++i) {
    cl_int error = kCLSuccess;
    m_Kernels[i] = api.clCreateKernel(program, kDemosaicKernelNames[i], &error);
    if (m_Kernels[i] == nullptr || error != kCLSuccess) {
      DebugTrace("Error Creating the kernel %s = %d\n", kDemosaicKernelNames[i], error);
      // The loop goes on after a failure so that each kernel that cannot be made is traced. Those
      // that were made are still released by the destructor.
      all = false;
    }
  }
  m_bReady = all;
}

DemosaicKernels::~DemosaicKernels() {
  if (!m_Context || !m_Context->IsLibraryLoaded()) return;
  for (const cl_kernel kernel : m_Kernels)
    if (kernel != nullptr) m_Context->Api()->clReleaseKernel(kernel);
}

CDemosaik::~CDemosaik() = default;

DIBHandle CDemosaik::RunOpenCL(const DIBHandle& source, const CFilterParams& base, bool& runOnCpu) {
  const DeltaTimer timer("CDemosaik_OpenCL::Run");
  runOnCpu = false;
  const Params* const params = OwnParams(base);
  if (!source || params == nullptr) return {};
  const auto onProcessor = [&runOnCpu] {
    runOnCpu = true;
    return DIBHandle();
  };
  // This comes before the validity check, which judges the whole-image path only; a run with
  // sub-images is left to the processor to accept or refuse.
  if (params->SubImagesDown > 1 || params->SubImagesAcross > 1) return onProcessor();
  CDIB& image = *source;
  if (!IsDemosaicRunValid(image, *params)) return {};

  const int width = image.GetWidth(), height = image.GetHeight();
  // The kernels do whole images of rows without padding, in one block.
  const bool wholeImage = params->m_nFirstRow == 0 && params->m_nEndRow == height;
  // The kernels are told only the width and height, so rows must follow each other directly: 1000
  // pixels need a stride of exactly 8000 bytes. The product is taken in 64 bits so that a wide
  // image cannot overflow it.
  if (!wholeImage || image.IsInStrips() || image.GetBits() == nullptr ||
      static_cast<std::int64_t>(image.GetStride()) != static_cast<std::int64_t>(width) * kBytesPerPixel ||
      !DemosaicKernelsHandle(params->CFAPattern))
    return onProcessor();

  const OpenCLContextHandle context = GetOpenCLContext();
  if (!context || !context->IsLibraryLoaded() || context->Devices().empty()) return onProcessor();
  if (!m_Kernels || m_Kernels->Context() != context || !m_Kernels->IsReady()) {
    // Kernels work only in the context they were made from. The old ones go first, and m_Kernels
    // stays empty if the new ones are not ready, so the next run tries again.
    m_Kernels.reset();
    auto kernels = std::make_unique<DemosaicKernels>(context);
    if (!kernels->IsReady()) return onProcessor();
    m_Kernels = std::move(kernels);
  }
  // Declared before the buffers, so it is destroyed after them: they are released while the queue
  // is still held.
  const QueueHold hold(*context);
  if (!hold.IsHeld()) return onProcessor();

  const OpenCLLibrary& api = *context->Api();
  const std::size_t bytes = image.GetImageSize();
  cl_int error = kCLSuccess;
  const OwnedBuffer buffer(api, api.clCreateBuffer(context->Context(), kCLMemReadWrite, bytes, nullptr, &error));
  if (buffer.Get() == nullptr || error != kCLSuccess) return onProcessor();
  // Read-only binds the kernels alone; the copy command can still fill this buffer.
  const OwnedBuffer snapshot(api, api.clCreateBuffer(context->Context(), kCLMemReadOnly, bytes, nullptr, &error));
  if (snapshot.Get() == nullptr || error != kCLSuccess) return onProcessor();

  const DeviceRun run(*context, *m_Kernels, buffer.Get(), snapshot.Get(), width, height, bytes);
  const cl_int writeError = run.Write(image.GetBits());
  if (!RunChain(run, params->CFAPattern, ComputeDemosaicGains(params->WhiteBalance), writeError)) return onProcessor();
  // From here the source may be partly overwritten and is no longer a valid mosaic for the
  // processor, so a failure ends the run with runOnCpu still false.
  if (run.Read(image.GetBits()) != kCLSuccess) return {};
  return source;
}

}  // namespace qor
