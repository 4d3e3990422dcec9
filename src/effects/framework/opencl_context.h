// The one OpenCL context that the effects of a process share: the device, its command queue and the kernel program.
// It exists only once the host has called CreateOpenCLContext, and effects use it only while it is enabled.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "effects/framework/opencl_access.h"
#include "effects/framework/opencl_api.h"
#include "effects/framework/opencl_loader.h"
#include "effects/framework/resource_module.h"

namespace qor {

/// The resource that holds the kernel program's text in the module given to the context.
inline constexpr int kOpenCLSourceResourceID = 8204;
inline constexpr const char* kOpenCLSourceResourceType = "OPENCL_SOURCE";
/// Passed to the device compiler for every build. The device's results need not match the processor's bit for bit.
inline constexpr const char* kOpenCLBuildOptions = " -cl-fast-relaxed-math";

/// Gives the text of the kernel program; none when there is none to give. Called under the context's program lock.
using KernelSourceLoader = std::function<std::optional<std::string>()>;

/// The kernel program built into `module`: on Windows its resource kOpenCLSourceResourceID of type
/// kOpenCLSourceResourceType (a null module is the host's executable), none when the module has no such resource.
/// Elsewhere there are no resources: the text the engine was built with, whatever the module.
KernelSourceLoader KernelSourceOf(ResourceModule module);

/// Which device of which platform the context is made on.
struct OpenCLDeviceChoice {
  int Platform = 0;
  int Device = 0;
  bool operator==(const OpenCLDeviceChoice&) const = default;
};

/// Picks the device from the compute units of each device of the wanted type, platform by platform: the last device
/// with at least one compute unit, and (0, 0) when none has one.
OpenCLDeviceChoice ChooseOpenCLDevice(std::span<const std::vector<cl_uint>> computeUnits);

class COpenCLContext final : public OpenCLContextAccess {
 public:
  /// Loads the runtime (while feature switch kFeatureOpenCL is on) and makes a context over every device of `type`
  /// on the platform of the chosen device (ChooseOpenCLDevice), with a command queue on that device that records
  /// the times of its commands. Every failure leaves the context not ready, and traces why when a creation failed.
  explicit COpenCLContext(KernelSourceLoader source, OpenCLDeviceType type = OpenCLDeviceType::GPU);
  ~COpenCLContext() override;
  COpenCLContext(const COpenCLContext&) = delete;
  COpenCLContext& operator=(const COpenCLContext&) = delete;

  /// Takes the queue's lock without waiting: false when another thread holds it, and the caller then does its work
  /// on the processor. The thread that holds it may take it again, and releases it with as many calls of Unlock. An
  /// Unlock from a thread that does not hold it does nothing.
  bool TryLock();
  void Unlock();

  /// Whether the context and the queue were made.
  bool IsReady() const { return m_bReady; }
  /// Whether effects may use the device: off until SetEnabled(true). Any thread may ask.
  bool IsEnabled() const override { return m_bEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool on) { m_bEnabled.store(on, std::memory_order_relaxed); }

  /// Program 0, built from the kernel source with kOpenCLBuildOptions for every device of the context on the first
  /// call that succeeds and kept as long as the context lives. Null for any other id, when the context is not ready,
  /// when there is no source and when the build fails (which the next call tries again). Any thread may call it.
  cl_program GetProgram(int id);

  /// `preamble` followed by the whole file at `path`, read as bytes; none when it cannot be opened or read whole.
  static std::optional<std::string> LoadProgramSource(const std::filesystem::path& path, std::string_view preamble);

  /// Whether the runtime was loaded with every entry point the effects call; only then is Api() set.
  bool IsLibraryLoaded() const { return m_Library != nullptr; }
  /// The runtime's entry points, valid while this context lives; null when it was not loaded.
  const OpenCLLibrary* Api() const { return m_Library.get(); }
  cl_context Context() const { return m_Context; }
  cl_command_queue Queue() const { return m_Queue; }
  /// Every device of the context; effects ask the first for the work-group sizes of their kernels.
  std::span<const cl_device_id> Devices() const { return m_Devices; }

 private:
  void SetUp(OpenCLDeviceType type);

  cl_context m_Context = nullptr;
  cl_command_queue m_Queue = nullptr;
  std::vector<cl_platform_id> m_Platforms;
  std::vector<cl_device_id> m_Devices;
  std::recursive_mutex m_QueueLock;
  // Who holds m_QueueLock and how often; the count is touched only by the holder.
  std::atomic<std::thread::id> m_QueueOwner;
  int m_nQueueDepth = 0;
  // Apart from the queue's: a thread that holds the queue may still ask for the program.
  std::mutex m_ProgramLock;
  std::map<int, cl_program> m_Programs;
  KernelSourceLoader m_Source;
  bool m_bReady = false;
  std::atomic<bool> m_bEnabled = false;
  OpenCLLibraryHandle m_Library;
};

using OpenCLContextHandle = std::shared_ptr<COpenCLContext>;

/// Makes the process-wide context over the kernel program of `module` (KernelSourceOf) and installs it for Apply,
/// unless one exists already; also when it did not become ready. Always true.
bool CreateOpenCLContext(ResourceModule module, OpenCLDeviceType type = OpenCLDeviceType::GPU);
/// As above with the kernel program given by `source`.
bool CreateOpenCLContext(KernelSourceLoader source, OpenCLDeviceType type = OpenCLDeviceType::GPU);
/// A new reference to the process-wide context; empty while there is none.
OpenCLContextHandle GetOpenCLContext();
/// Drops the process's reference and Apply's: the context goes when no handle holds it any more. Always true.
bool ReleaseOpenCLContext();

}  // namespace qor
