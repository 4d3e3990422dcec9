// Libraries loaded at run time, such as a GPU runtime that may not be installed.
#pragma once

#include <optional>
#include <utility>

namespace qor {

/// A loaded library, unloaded when the object goes; what was found in it must not be used after that.
class SharedLibrary {
 public:
  /// Loads a library by file name (searched for the way the system searches for libraries) or by path; none when it
  /// cannot be found or loaded.
  static std::optional<SharedLibrary> Load(const char* name);

  SharedLibrary(SharedLibrary&& other) noexcept : m_Handle(std::exchange(other.m_Handle, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept {
    std::swap(m_Handle, other.m_Handle);
    return *this;
  }
  ~SharedLibrary();

  /// The address of an exported symbol; null when there is none.
  void* FindSymbol(const char* name) const;

  /// An exported function as a pointer of the given type, which the caller must know to be right; null when missing.
  template <class Function>
  Function* FindFunction(const char* name) const {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }

 private:
  explicit SharedLibrary(void* handle) : m_Handle(handle) {}

  void* m_Handle = nullptr;
};

}  // namespace qor
