// IPersistStream for a filter: a version field written before the filter's own data.
#pragma once

#include <windows.h>

#include <objidl.h>

namespace qor {

/// An interface part (its IUnknown methods go to the owner given). The stream starts with the software version as
/// 24 bytes: eleven decimal digits and a space, in UTF-16. The subclass writes and reads the rest and overrides
/// GetClassID (with one definition that also serves its IBaseFilter).
class CPersistStream : public IPersistStream {
 public:
  explicit CPersistStream(IUnknown* owner) : m_Owner(owner) {}
  virtual ~CPersistStream() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return m_Owner->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_Owner->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_Owner->Release(); }

  /// S_OK when changed since the last load or clearing save, else S_FALSE.
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  /// Reads the version field, then ReadFromStream. VFW_E_INVALID_FILE_VERSION for a field that is not a version or
  /// names a later software version than ours; STG_E_READFAULT for a short stream.
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  /// SizeMax plus the 24 bytes of the version field.
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

  /// The version read by the last Load, 0 before one.
  DWORD LoadedVersion() const { return m_LoadedVersion; }
  void SetDirty(bool dirty) { m_Dirty = dirty; }

  /// Bytes of the version field.
  static constexpr int kVersionFieldBytes = 24;

 protected:
  virtual HRESULT WriteToStream(IStream* stream);
  virtual HRESULT ReadFromStream(IStream* stream);
  /// Largest number of bytes that WriteToStream writes.
  virtual int SizeMax();
  virtual DWORD GetSoftwareVersion();

 private:
  IUnknown* m_Owner;
  bool m_Dirty = false;
  DWORD m_LoadedVersion = 0;
};

}  // namespace qor
