// The QorFX video filter: a transform that takes uncompressed 24-bit RGB frames and makes frames of the same
// format, through the frame pipeline, with the COM interfaces that change its settings.
//
// Negotiation: the input takes RGB24 with a video-info, video-info-2, MPEG-1 or MPEG-2 block; the output offers
// and takes the plain video-info form at the size that resizing and rotation really make.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <mutex>
#include <optional>

#include "videofilter/directshow/base/persist_stream.h"
#include "videofilter/directshow/base/transform_filter.h"
#include "videofilter/directshow/qorfx.h"
#include "videofilter/frame_pipeline.h"

namespace qor {

/// Draws the time stamp with the system's text output and runs external filter servers.
class SystemFrameShell : public FrameShell {
 public:
  void DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits,
                     const TimeStampSettings& settings) override;
  DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) override;
};

class CQorFX : public CTransformFilter,
               public IQorFX,
               public IResize,
               public IQorRotateTransform,
               public IQorBorder,
               public IQorTimeStamp,
               public ISpecifyPropertyPages,
               public CPersistStream {
 public:
  /// The class factory's creation: null with E_OUTOFMEMORY when memory runs out.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

  explicit CQorFX(IUnknown* outer);
  ~CQorFX() override;

  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
  /// Serves IBaseFilter and IPersistStream alike.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

  // ---- CTransformFilter ----
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT CheckInputType(const AM_MEDIA_TYPE& in) override;
  HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override;
  HRESULT GetMediaType(int position, MediaType& type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) override;
  HRESULT BreakConnect(PIN_DIRECTION direction) override;

  // ---- IQorFX ----
  HRESULT STDMETHODCALLTYPE GetEffects(EffectSettings* settings) override;
  HRESULT STDMETHODCALLTYPE SetEffects(const EffectSettings* settings) override;

  // ---- IResize ----
  HRESULT STDMETHODCALLTYPE get_Size(int* height, int* width, LONG* mode) override;
  HRESULT STDMETHODCALLTYPE get_InputSize(int* height, int* width) override;
  HRESULT STDMETHODCALLTYPE put_Size(int height, int width, LONG mode) override;
  HRESULT STDMETHODCALLTYPE get_MediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE put_MediaType(const AM_MEDIA_TYPE* type) override;

  // ---- IQorRotateTransform ----
  HRESULT STDMETHODCALLTYPE SetAngle(int degrees) override;
  HRESULT STDMETHODCALLTYPE SetKeepRotatedSize(int keep) override;
  HRESULT STDMETHODCALLTYPE GetCurrentImage(int* size, BYTE* buffer) override;
  HRESULT STDMETHODCALLTYPE SetRotateOption(int option) override;

  // ---- IQorBorder ----
  HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF colour) override;
  HRESULT STDMETHODCALLTYPE SetBorderSize(double widthFraction, double heightFraction) override;
  HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF* colour) override;
  HRESULT STDMETHODCALLTYPE GetBorderSize(double* widthFraction, double* heightFraction) override;

  // ---- IQorTimeStamp ----
  HRESULT STDMETHODCALLTYPE SetEnabled(int enabled) override;
  HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF colour) override;
  HRESULT STDMETHODCALLTYPE SetTextColor(COLORREF colour) override;
  HRESULT STDMETHODCALLTYPE SetTransparent(int transparent) override;
  HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTA* font) override;
  HRESULT STDMETHODCALLTYPE SetPosition(int position) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE GetEnabled(int* enabled) override;
  HRESULT STDMETHODCALLTYPE GetBackColor(COLORREF* colour) override;
  HRESULT STDMETHODCALLTYPE GetTextColor(COLORREF* colour) override;
  HRESULT STDMETHODCALLTYPE GetTransparent(int* transparent) override;
  HRESULT STDMETHODCALLTYPE GetFont(LOGFONTA* font) override;
  HRESULT STDMETHODCALLTYPE GetPosition(int* position) override;
  HRESULT STDMETHODCALLTYPE SetDuration(LONGLONG duration) override;

  // ---- ISpecifyPropertyPages ----
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

 protected:
  int SizeMax() override { return 512; }
  DWORD GetSoftwareVersion() override { return 0; }

 private:
  /// The connected input's header; null while it is not connected or has none.
  const BITMAPINFOHEADER* InputHeader() const;

  /// The headers of the connected types, for calls that must not wait for the filter lock: a host may ask for the
  /// current image from the streaming thread while another thread stops the filter, holding that lock and waiting
  /// for the frame.
  struct ConnectedHeaders {
    std::optional<BITMAPINFOHEADER> Input;
    std::optional<BITMAPINFOHEADER> Output;
  };
  ConnectedHeaders Headers() const;

  mutable std::mutex m_HeaderLock;
  ConnectedHeaders m_Headers;
  FramePipeline m_Pipeline;
  SystemFrameShell m_Shell;
  std::mutex m_ResizeTypeLock;
  std::optional<MediaType> m_ResizeType;
};

}  // namespace qor
