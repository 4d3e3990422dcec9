#include "videofilter/directshow/base/persist_stream.h"

#include <strmif.h>
#include <vfwmsgs.h>

#include <array>
#include <charconv>

namespace qor {
namespace {

constexpr int kDigits = 11;

}  // namespace

HRESULT STDMETHODCALLTYPE CPersistStream::IsDirty() { return m_Dirty ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CPersistStream::Load(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  std::array<wchar_t, kDigits + 1> field{};
  ULONG read = 0;
  const HRESULT hr = stream->Read(field.data(), kVersionFieldBytes, &read);
  if (FAILED(hr)) return hr;
  if (read != kVersionFieldBytes) return STG_E_READFAULT;
  std::array<char, kDigits> digits{};
  for (int i = 0; i < kDigits; ++i) {
    if (field[i] < L'0' || field[i] > L'9') return VFW_E_INVALID_FILE_VERSION;
    digits[i] = static_cast<char>(field[i]);
  }
  if (field[kDigits] != L' ') return VFW_E_INVALID_FILE_VERSION;
  unsigned long long version = 0;
  std::from_chars(digits.data(), digits.data() + kDigits, version);
  if (version > GetSoftwareVersion()) return VFW_E_INVALID_FILE_VERSION;
  m_LoadedVersion = static_cast<DWORD>(version);
  const HRESULT loaded = ReadFromStream(stream);
  if (SUCCEEDED(loaded)) m_Dirty = false;
  return loaded;
}

HRESULT STDMETHODCALLTYPE CPersistStream::Save(IStream* stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  std::array<char, kDigits> digits{};
  digits.fill('0');
  std::array<char, kDigits> text{};
  const auto end = std::to_chars(text.data(), text.data() + kDigits, GetSoftwareVersion()).ptr;
  const auto length = end - text.data();
  for (auto i = 0; i < length; ++i) digits[kDigits - length + i] = text[i];
  std::array<wchar_t, kDigits + 1> field{};
  for (int i = 0; i < kDigits; ++i) field[i] = static_cast<wchar_t>(digits[i]);
  field[kDigits] = L' ';
  ULONG written = 0;
  HRESULT hr = stream->Write(field.data(), kVersionFieldBytes, &written);
  if (FAILED(hr)) return hr;
  if (written != kVersionFieldBytes) return STG_E_MEDIUMFULL;
  hr = WriteToStream(stream);
  if (SUCCEEDED(hr) && clearDirty) m_Dirty = false;
  return hr;
}

HRESULT STDMETHODCALLTYPE CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  const int own = SizeMax();
  size->QuadPart = static_cast<ULONGLONG>(own > 0 ? own : 0) + kVersionFieldBytes;
  return S_OK;
}

HRESULT CPersistStream::WriteToStream(IStream* /*stream*/) { return S_OK; }
HRESULT CPersistStream::ReadFromStream(IStream* /*stream*/) { return S_OK; }
int CPersistStream::SizeMax() { return 0; }
DWORD CPersistStream::GetSoftwareVersion() { return 0; }

}  // namespace qor
