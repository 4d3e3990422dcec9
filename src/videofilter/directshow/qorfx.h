// What a host needs to drive the QorFX video filter: the class identifiers of the filter and of its property page,
// and the COM interfaces that change its settings. The parameter blocks of the effect steps are in qorfx_api.h.
//
// Every method returns S_OK unless its comment says otherwise; a null pointer where one is needed gives E_POINTER.
// Any thread may call any method, also while the graph streams: each frame works on one copy of the settings.
#pragma once

#include <windows.h>

#include <strmif.h>

#include "videofilter/qorfx_api.h"

namespace qor {

// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a01}
inline constexpr CLSID CLSID_QorFX = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x01}};
// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a02}
inline constexpr CLSID CLSID_QorFXProp = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x02}};
// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a10}
inline constexpr IID IID_IQorFX = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x10}};
// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a11}
inline constexpr IID IID_IQorRotateTransform = {
    0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x11}};
// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a12}
inline constexpr IID IID_IQorBorder = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x12}};
// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1a13}
inline constexpr IID IID_IQorTimeStamp = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0x13}};
/// The standard identifier of the editing services' resize interface.
inline constexpr IID IID_IResize = {0x4ada63a0, 0x72d5, 0x11d2, {0x95, 0x2a, 0x00, 0x60, 0x08, 0x18, 0x40, 0xbc}};

/// The filter's registered name, as the graph shows it.
inline constexpr wchar_t kQorFXFilterName[] = L"QorFX Filter";

/// The effect list and the share of the unprocessed frame.
struct IQorFX : public IUnknown {
  /// The record last set: the filter hands back the caller's step pointer, not a copy.
  virtual HRESULT STDMETHODCALLTYPE GetEffects(EffectSettings* settings) = 0;
  /// Keeps the record; the step array stays the caller's and must stay valid while it is set.
  virtual HRESULT STDMETHODCALLTYPE SetEffects(const EffectSettings* settings) = 0;
};

/// Rotation of the frames by quarter turns, and the last frame that rotation made.
struct IQorRotateTransform : public IUnknown {
  /// Switches rotation on for good with (degrees + 360) remainder 360; the remainder takes the sign of the degrees,
  /// so an angle below -360 stays negative and the filter then refuses to connect (E_INVALIDARG).
  virtual HRESULT STDMETHODCALLTYPE SetAngle(int degrees) = 0;
  /// Non-zero: a quarter turn swaps the output's width and height (takes effect at the next connection).
  virtual HRESULT STDMETHODCALLTYPE SetKeepRotatedSize(int keep) = 0;
  /// With a null buffer: *size becomes the bytes of an output frame (of the connected output, else of the size that
  /// resizing and rotation make of the input). With one: copies up to *size bytes of the last output frame made with
  /// rotation on into it and sets *size to the bytes copied. E_FAIL when the input is not connected, or, with a buffer,
  /// when no frame was kept yet.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(int* size, BYTE* buffer) = 0;
  /// Kept for the host; nothing reads it.
  virtual HRESULT STDMETHODCALLTYPE SetRotateOption(int option) = 0;
};

/// A band of one colour around the picture; see BorderSettings.
struct IQorBorder : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderSize(double widthFraction, double heightFraction) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBorderSize(double* widthFraction, double* heightFraction) = 0;
};

/// The running time written onto each frame; see TimeStampSettings. No value is checked.
struct IQorTimeStamp : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(int enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTextColor(COLORREF colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTransparent(int transparent) = 0;
  /// A font with an empty face name leaves the system's default font.
  virtual HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTA* font) = 0;
  /// 0..8: a cell of a 3 x 3 grid, column by column from the top left; 9 tiles the frame; others the top left.
  virtual HRESULT STDMETHODCALLTYPE SetPosition(int position) = 0;
  /// Back to the defaults: off, opaque black box, white text, top right, no blinking, no duration.
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnabled(int* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackColor(COLORREF* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTextColor(COLORREF* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTransparent(int* transparent) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFont(LOGFONTA* font) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPosition(int* position) = 0;
  /// The total shown after the time, in 100-ns units; 0 shows none.
  virtual HRESULT STDMETHODCALLTYPE SetDuration(LONGLONG duration) = 0;
};

/// The editing services' resize interface, in its standard slot order. Sizes in pixels.
struct IResize : public IUnknown {
  /// The mode (a ResizeMode), then the target height and width.
  virtual HRESULT STDMETHODCALLTYPE get_Size(int* height, int* width, LONG* mode) = 0;
  /// The target height and width (the size the output is made at, not the input's).
  virtual HRESULT STDMETHODCALLTYPE get_InputSize(int* height, int* width) = 0;
  /// Switches resizing on for good with this target and mode (takes effect at the next connection).
  virtual HRESULT STDMETHODCALLTYPE put_Size(int height, int width, LONG mode) = 0;
  /// Writes nothing.
  virtual HRESULT STDMETHODCALLTYPE get_MediaType(AM_MEDIA_TYPE* type) = 0;
  /// Switches resizing on and takes the target size from the type's header. VFW_E_TYPE_NOT_ACCEPTED for a type
  /// that is not of uncompressed 24-bit frames, among them one without a usable format block (resizing stays on,
  /// the target unchanged).
  virtual HRESULT STDMETHODCALLTYPE put_MediaType(const AM_MEDIA_TYPE* type) = 0;
};

}  // namespace qor
