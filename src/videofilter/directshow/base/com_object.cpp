#include "videofilter/directshow/base/com_object.h"

#include <climits>

namespace qor {
namespace {

std::atomic<int> g_LiveObjects{0};
std::atomic<int> g_ServerLocks{0};

}  // namespace

CUnknown::CUnknown(IUnknown* outer) : m_Owner(outer != nullptr ? outer : NonDelegatingUnknown()) { ++g_LiveObjects; }

CUnknown::~CUnknown() { --g_LiveObjects; }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(NonDelegatingUnknown(), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return ++m_RefCount; }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  const ULONG left = --m_RefCount;
  if (left == 0) {
    // A destructor that hands out and drops a reference to itself must not delete the object a second time.
    m_RefCount = ULONG_MAX / 2;
    delete this;
  }
  return left;
}

HRESULT GetInterface(IUnknown* part, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = part;
  part->AddRef();
  return S_OK;
}

int LiveObjectCount() { return g_LiveObjects; }
int ServerLockCount() { return g_ServerLocks; }
void ChangeServerLocks(int change) { g_ServerLocks += change; }

}  // namespace qor
