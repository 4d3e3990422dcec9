#include "videofilter/directshow/base/media_type.h"

#include <cstring>
#include <new>

namespace qor {

HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source) {
  target = source;
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (target.pbFormat == nullptr) {
      target.cbFormat = 0;
      target.pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
  } else {
    target.pbFormat = nullptr;
    target.cbFormat = 0;
  }
  if (target.pUnk != nullptr) target.pUnk->AddRef();
  return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) type.pUnk->Release();
  type.pUnk = nullptr;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  if (FAILED(CopyMediaType(*type, source))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

bool IsSameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  if (!IsEqualGUID(a.majortype, b.majortype) || !IsEqualGUID(a.subtype, b.subtype) ||
      !IsEqualGUID(a.formattype, b.formattype) || a.cbFormat != b.cbFormat) {
    return false;
  }
  return a.cbFormat == 0 ||
         (a.pbFormat != nullptr && b.pbFormat != nullptr && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

bool IsPartialMediaType(const AM_MEDIA_TYPE& type) {
  return IsEqualGUID(type.majortype, GUID_NULL) || IsEqualGUID(type.subtype, GUID_NULL) ||
         IsEqualGUID(type.formattype, GUID_NULL);
}

bool MatchesMediaType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern) {
  if (!IsPartialMediaType(pattern)) return IsSameMediaType(type, pattern);
  const auto fits = [](const GUID& value, const GUID& wanted) {
    return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(value, wanted);
  };
  return fits(type.majortype, pattern.majortype) && fits(type.subtype, pattern.subtype) &&
         fits(type.formattype, pattern.formattype);
}

MediaType::MediaType() : m_Type{} {}

MediaType::MediaType(const AM_MEDIA_TYPE& source) : m_Type{} {
  if (FAILED(CopyMediaType(m_Type, source))) throw std::bad_alloc();
}

MediaType::MediaType(const MediaType& other) : MediaType(other.m_Type) {}

MediaType& MediaType::operator=(const MediaType& other) {
  if (this != &other) {
    AM_MEDIA_TYPE copy{};
    if (FAILED(CopyMediaType(copy, other.m_Type))) throw std::bad_alloc();
    FreeMediaType(m_Type);
    m_Type = copy;
  }
  return *this;
}

MediaType::~MediaType() { FreeMediaType(m_Type); }

HRESULT MediaType::Set(const AM_MEDIA_TYPE& source) {
  if (&source == &m_Type) return S_OK;
  AM_MEDIA_TYPE copy{};
  const HRESULT hr = CopyMediaType(copy, source);
  FreeMediaType(m_Type);
  m_Type = SUCCEEDED(hr) ? copy : AM_MEDIA_TYPE{};
  return hr;
}

void MediaType::Clear() {
  FreeMediaType(m_Type);
  m_Type = AM_MEDIA_TYPE{};
}

BYTE* MediaType::AllocFormat(ULONG size) {
  if (m_Type.pbFormat != nullptr) CoTaskMemFree(m_Type.pbFormat);
  m_Type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size == 0 ? 1 : size));
  m_Type.cbFormat = m_Type.pbFormat != nullptr ? size : 0;
  if (m_Type.pbFormat != nullptr) std::memset(m_Type.pbFormat, 0, size);
  return m_Type.pbFormat;
}

}  // namespace qor
