// What Apply needs to know of the shared OpenCL context. The context itself belongs to the host: it exists only after
// the host has created one, and effects run on the device only while it is enabled.
#pragma once

#include <memory>

namespace qor {

/// The process-wide OpenCL context as Apply sees it. Effects that run on the device reach the rest of it themselves.
class OpenCLContextAccess {
 public:
  virtual ~OpenCLContextAccess() = default;
  /// Whether effects may run on the device now. Any thread may ask.
  virtual bool IsEnabled() const = 0;
};

using OpenCLAccessHandle = std::shared_ptr<const OpenCLContextAccess>;

/// A new reference to the process-wide context; empty while there is none, which is the case until one is installed.
OpenCLAccessHandle GetOpenCLAccess();
/// Installs the process-wide context, or with an empty handle drops it. A run that holds the old one keeps it alive.
void SetOpenCLAccess(OpenCLAccessHandle context);

}  // namespace qor
