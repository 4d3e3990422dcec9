// COM objects of the DirectShow shell: reference counting, aggregation, interface pointers held by value, and the
// counts of live objects and server locks that decide whether the module may be unloaded.
#pragma once

#include <windows.h>

#include <unknwn.h>
#include <vfwmsgs.h>

#include <atomic>
#include <new>
#include <utility>

namespace qor {

/// The unknown that counts the references of an object and answers QueryInterface for the object itself. When the
/// object is aggregated, its interface parts delegate to the outer unknown instead, and the outer object holds this
/// one. Its three slots are laid out as those of IUnknown, so that it can be handed out as one.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

/// Base of every COM object of the shell. Starts with no reference; the last NonDelegatingRelease deletes it. While
/// it lives it is counted by `LiveObjectCount`.
class CUnknown : public INonDelegatingUnknown {
 public:
  /// `outer` is the controlling unknown of an aggregate, or null for an object of its own.
  explicit CUnknown(IUnknown* outer);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  /// Answers IID_IUnknown with the non-delegating unknown; anything else is E_NOINTERFACE. E_POINTER for a null
  /// `object`. Classes add their interfaces and end with this.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  /// The unknown that the interface parts delegate to: the outer one, or this object's own.
  IUnknown* GetOwner() const { return m_Owner; }
  /// This object's non-delegating unknown as an IUnknown pointer.
  IUnknown* NonDelegatingUnknown() { return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)); }

 private:
  IUnknown* m_Owner;
  std::atomic<ULONG> m_RefCount{0};
};

/// The IUnknown methods of an interface part, delegating to the owner (see `CUnknown::GetOwner`).
#define QOR_DELEGATING_UNKNOWN                                                    \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override { \
    return GetOwner()->QueryInterface(riid, object);                              \
  }                                                                               \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }      \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

/// Hands out `part` through `object` with a reference added. E_POINTER for a null `object`.
HRESULT GetInterface(IUnknown* part, void** object);

/// COM objects of this module alive now, and the server locks of IClassFactory::LockServer held now.
int LiveObjectCount();
int ServerLockCount();
/// Adds `change` (+1 or -1) to the server locks.
void ChangeServerLocks(int change);

/// Runs `call`, which returns an HRESULT, so that no exception leaves it: running out of memory becomes
/// E_OUTOFMEMORY and any other exception E_UNEXPECTED.
template <class Call>
HRESULT Guarded(Call&& call) noexcept {
  try {
    return std::forward<Call>(call)();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

/// An interface pointer that holds one reference.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  /// Takes a reference of its own to `pointer` (may be null).
  explicit ComRef(Interface* pointer) : m_Pointer(pointer) {
    if (m_Pointer != nullptr) m_Pointer->AddRef();
  }
  ComRef(const ComRef& other) : ComRef(other.m_Pointer) {}
  ComRef(ComRef&& other) noexcept : m_Pointer(std::exchange(other.m_Pointer, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(m_Pointer, other.m_Pointer);
    return *this;
  }
  ~ComRef() { Reset(); }

  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks): the object frees itself in Release when its last reference
  // goes, which the analyzer cannot follow through the interface.
  void Reset() {
    if (Interface* old = std::exchange(m_Pointer, nullptr)) old->Release();
  }
  // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
  /// Releases what is held and gives the address for a call that returns a referenced pointer.
  Interface** Put() {
    Reset();
    return &m_Pointer;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  Interface* Get() const { return m_Pointer; }
  Interface* operator->() const { return m_Pointer; }
  explicit operator bool() const { return m_Pointer != nullptr; }
  /// Gives up the reference to the caller.
  Interface* Detach() { return std::exchange(m_Pointer, nullptr); }

 private:
  Interface* m_Pointer = nullptr;
};

}  // namespace qor
