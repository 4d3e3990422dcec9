#include "videofilter/directshow/base/enumerators.h"

#include <climits>

#include "videofilter/directshow/base/base_filter.h"

namespace qor {

CEnumPins::CEnumPins(CBaseFilter* filter, ULONG position)
    : CUnknown(nullptr), m_Filter(static_cast<IBaseFilter*>(filter)), m_Position(position) {
  const int count = filter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    if (CBasePin* pin = filter->GetPin(i)) m_Pins.push_back(static_cast<IPin*>(pin));
  }
}

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object != nullptr && IsEqualIID(riid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (pins == nullptr || (fetched == nullptr && count > 1)) return E_POINTER;
  ULONG given = 0;
  while (given < count && m_Position < m_Pins.size()) {
    pins[given] = m_Pins[m_Position++];
    pins[given++]->AddRef();
  }
  if (fetched != nullptr) *fetched = given;
  return given == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
  const ULONG left = static_cast<ULONG>(m_Pins.size()) - m_Position;
  if (count > left) {
    m_Position = static_cast<ULONG>(m_Pins.size());
    return S_FALSE;
  }
  m_Position += count;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
  m_Position = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** copy) {
  if (copy == nullptr) return E_POINTER;
  *copy = nullptr;
  return Guarded([&] {
    auto* clone = new CEnumPins(static_cast<CBaseFilter*>(m_Filter.Get()), m_Position);
    clone->m_Pins = m_Pins;
    return GetInterface(static_cast<IEnumPins*>(clone), reinterpret_cast<void**>(copy));
  });
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position)
    : CUnknown(nullptr), m_Pin(pin), m_PinReference(static_cast<IPin*>(pin)), m_Position(position) {}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object != nullptr && IsEqualIID(riid, IID_IEnumMediaTypes)) {
    return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (types == nullptr || (fetched == nullptr && count > 1)) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    ULONG given = 0;
    while (given < count && m_Position < INT_MAX) {
      MediaType type;
      if (m_Pin->GetMediaType(static_cast<int>(m_Position), type) != S_OK) break;
      AM_MEDIA_TYPE* copy = CreateMediaType(type.Get());
      if (copy == nullptr) {
        for (ULONG i = 0; i < given; ++i) DeleteMediaType(types[i]);
        m_Position -= given;
        if (fetched != nullptr) *fetched = 0;
        return E_OUTOFMEMORY;
      }
      types[given++] = copy;
      ++m_Position;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  });
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
  return Guarded([&]() -> HRESULT {
    for (; count > 0; --count) {
      MediaType type;
      if (m_Position >= INT_MAX || m_Pin->GetMediaType(static_cast<int>(m_Position), type) != S_OK) return S_FALSE;
      ++m_Position;
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
  m_Position = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
  if (copy == nullptr) return E_POINTER;
  *copy = nullptr;
  return Guarded([&] {
    auto* clone = new CEnumMediaTypes(m_Pin, m_Position);
    return GetInterface(static_cast<IEnumMediaTypes*>(clone), reinterpret_cast<void**>(copy));
  });
}

}  // namespace qor
