// The enumerators of a filter's pins and of a pin's preferred media types.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <vector>

#include "videofilter/directshow/base/com_object.h"

namespace qor {

class CBaseFilter;
class CBasePin;

/// IEnumPins over the pins that a filter had when the enumerator was made. Holds a reference to the filter.
class CEnumPins : public CUnknown, public IEnumPins {
 public:
  /// Starts at `position`.
  CEnumPins(CBaseFilter* filter, ULONG position = 0);

  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  /// S_OK when `count` pins were given, S_FALSE when fewer were left. E_POINTER for a null array, or a null
  /// `fetched` with `count` above 1.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  /// S_FALSE when fewer than `count` were left (the position is then at the end).
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  /// A new enumerator at the same position.
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override;

 private:
  ComRef<IBaseFilter> m_Filter;
  std::vector<IPin*> m_Pins;  // Alive as long as the filter, which is held.
  ULONG m_Position;
};

/// IEnumMediaTypes over a pin's GetMediaType list as it is when each call is made. Holds a reference to the pin.
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pin, ULONG position = 0);

  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  /// Types are given in task memory (free each with DeleteMediaType). Results as CEnumPins::Next; E_OUTOFMEMORY
  /// hands out none.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override;

 private:
  CBasePin* m_Pin;
  ComRef<IPin> m_PinReference;
  ULONG m_Position;
};

}  // namespace qor
