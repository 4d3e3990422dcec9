#include "videofilter/directshow/base/position_pass_through.h"

#include "videofilter/directshow/base/base_filter.h"

namespace qor {

template <class Interface, class Call>
HRESULT CPositionPassThrough::Forward(REFIID iid, Call&& call) {
  return Guarded([&]() -> HRESULT {
    ComRef<IPin> upstream;
    if (FAILED(m_Input->ConnectedTo(upstream.Put())) || !upstream) return VFW_E_NOT_CONNECTED;
    ComRef<Interface> target;
    if (FAILED(upstream->QueryInterface(iid, target.PutVoid())) || !target) return E_NOTIMPL;
    return call(target.Get());
  });
}

#define QOR_SEEKING(call) Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* up) { return up->call; })
#define QOR_POSITION(call) Forward<IMediaPosition>(IID_IMediaPosition, [&](IMediaPosition* up) { return up->call; })

HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetCapabilities(DWORD* capabilities) {
  return QOR_SEEKING(GetCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::CheckCapabilities(DWORD* capabilities) {
  return QOR_SEEKING(CheckCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::IsFormatSupported(const GUID* format) {
  return QOR_SEEKING(IsFormatSupported(format));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::QueryPreferredFormat(GUID* format) {
  return QOR_SEEKING(QueryPreferredFormat(format));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetTimeFormat(GUID* format) {
  return QOR_SEEKING(GetTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::IsUsingTimeFormat(const GUID* format) {
  return QOR_SEEKING(IsUsingTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::SetTimeFormat(const GUID* format) {
  return QOR_SEEKING(SetTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetDuration(LONGLONG* duration) {
  return QOR_SEEKING(GetDuration(duration));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetStopPosition(LONGLONG* stop) {
  return QOR_SEEKING(GetStopPosition(stop));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetCurrentPosition(LONGLONG* current) {
  return QOR_SEEKING(GetCurrentPosition(current));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                                  LONGLONG source, const GUID* sourceFormat) {
  return QOR_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                             DWORD stopFlags) {
  return QOR_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return QOR_SEEKING(GetPositions(current, stop));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return QOR_SEEKING(GetAvailable(earliest, latest));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::SetRate(double rate) { return QOR_SEEKING(SetRate(rate)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetRate(double* rate) { return QOR_SEEKING(GetRate(rate)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetPreroll(LONGLONG* preroll) {
  return QOR_SEEKING(GetPreroll(preroll));
}

HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetTypeInfoCount(UINT* count) {
  return QOR_POSITION(GetTypeInfoCount(count));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) {
  return QOR_POSITION(GetTypeInfo(index, locale, info));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                                              DISPID* ids) {
  return QOR_POSITION(GetIDsOfNames(riid, names, count, locale, ids));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                                       DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                                       UINT* argumentError) {
  return QOR_POSITION(Invoke(member, riid, locale, flags, parameters, result, exception, argumentError));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::get_Duration(REFTIME* length) {
  return QOR_POSITION(get_Duration(length));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::put_CurrentPosition(REFTIME time) {
  return QOR_POSITION(put_CurrentPosition(time));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::get_CurrentPosition(REFTIME* time) {
  return QOR_POSITION(get_CurrentPosition(time));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::get_StopTime(REFTIME* time) { return QOR_POSITION(get_StopTime(time)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::put_StopTime(REFTIME time) { return QOR_POSITION(put_StopTime(time)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::get_PrerollTime(REFTIME* time) {
  return QOR_POSITION(get_PrerollTime(time));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::put_PrerollTime(REFTIME time) {
  return QOR_POSITION(put_PrerollTime(time));
}
HRESULT STDMETHODCALLTYPE CPositionPassThrough::put_Rate(double rate) { return QOR_POSITION(put_Rate(rate)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::get_Rate(double* rate) { return QOR_POSITION(get_Rate(rate)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::CanSeekForward(LONG* can) { return QOR_POSITION(CanSeekForward(can)); }
HRESULT STDMETHODCALLTYPE CPositionPassThrough::CanSeekBackward(LONG* can) {
  return QOR_POSITION(CanSeekBackward(can));
}

#undef QOR_SEEKING
#undef QOR_POSITION

}  // namespace qor
