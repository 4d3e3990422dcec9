#include "videofilter/directshow/qorfx_filter.h"

#include <uuids.h>

#include <cstring>
#include <new>

#include "videofilter/directshow/automation_client.h"
#include "videofilter/directshow/time_stamp.h"
#include "videofilter/directshow/video_types.h"
#include "videofilter/frame_resize.h"

namespace qor {
namespace {

static_assert(sizeof(LOGFONTA) == sizeof(TimeStampFont));

// Sets *target, or says that the caller gave nowhere to put it.
template <class Value>
HRESULT Give(Value* target, const Value& value) {
  if (target == nullptr) return E_POINTER;
  *target = value;
  return S_OK;
}

// The sizes of the output frame's rectangles follow the header; empty rectangles stay empty (they mean the whole
// frame).
void FitRectangles(VIDEOINFOHEADER& info) {
  const LONG width = info.bmiHeader.biWidth;
  const LONG height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
  for (RECT* rect : {&info.rcSource, &info.rcTarget}) {
    if (IsRectEmpty(rect)) continue;
    *rect = {0, 0, width, height};
  }
}

}  // namespace

// ---- SystemFrameShell ----------------------------------------------------------------------------------------------

void SystemFrameShell::DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits,
                                     const TimeStampSettings& settings) {
  qor::DrawTimeStamp(header, bits, settings);
}

DIBHandle SystemFrameShell::ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) {
  try {
    return qor::ApplyExternalFilter(frame, block);
  } catch (...) {
    return {};
  }
}

// ---- CQorFX --------------------------------------------------------------------------------------------------------

CUnknown* CQorFX::CreateInstance(IUnknown* outer, HRESULT* result) {
  auto* filter = new (std::nothrow) CQorFX(outer);
  if (result != nullptr) *result = filter != nullptr ? S_OK : E_OUTOFMEMORY;
  return filter;
}

CQorFX::CQorFX(IUnknown* outer) : CTransformFilter(nullptr, outer, CLSID_QorFX), CPersistStream(GetOwner()) {
  m_Pipeline.SetShell(&m_Shell);
}

CQorFX::~CQorFX() = default;

HRESULT STDMETHODCALLTYPE CQorFX::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IQorFX)) return GetInterface(static_cast<IQorFX*>(this), object);
  if (IsEqualIID(riid, IID_IQorRotateTransform)) return GetInterface(static_cast<IQorRotateTransform*>(this), object);
  if (IsEqualIID(riid, IID_IResize)) return GetInterface(static_cast<IResize*>(this), object);
  if (IsEqualIID(riid, IID_IQorBorder)) return GetInterface(static_cast<IQorBorder*>(this), object);
  if (IsEqualIID(riid, IID_IQorTimeStamp)) return GetInterface(static_cast<IQorTimeStamp*>(this), object);
  if (IsEqualIID(riid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), object);
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) {
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
  }
  return CTransformFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CQorFX::GetClassID(CLSID* clsid) { return Give(clsid, CLSID_QorFX); }

const BITMAPINFOHEADER* CQorFX::InputHeader() const {
  if (!InputPin()->IsConnected()) return nullptr;
  return FindBitmapHeader(InputPin()->ConnectedType());
}

HRESULT CQorFX::CheckInputType(const AM_MEDIA_TYPE& in) {
  const BITMAPINFOHEADER* header = FindBitmapHeader(in);
  return IsRGB24Type(in, false) && IsFrameHeader(*header) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CQorFX::CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) {
  return Guarded([&]() -> HRESULT {
    // put_MediaType may replace the stored type meanwhile. Not the filter lock: a type carried by a sample is
    // checked on the streaming thread, which a stop holding that lock waits for.
    const std::lock_guard lock(m_ResizeTypeLock);
    if (!IsRGB24Type(in, false) || !IsRGB24Type(out, true)) return E_FAIL;
    const BITMAPINFOHEADER* inHeader = FindBitmapHeader(in);
    const BITMAPINFOHEADER* outHeader = FindBitmapHeader(out);
    const FrameSettings settings = m_Pipeline.CopySettings();
    const RotationSettings& rotation = settings.Rotation;
    if (rotation.Enabled && rotation.Angle != 0 && rotation.Angle != 90 && rotation.Angle != 180 &&
        rotation.Angle != 270) {
      return E_INVALIDARG;
    }
    if (settings.Resize.Enabled || rotation.Enabled) {
      if (settings.Resize.Enabled && m_ResizeType && !IsRGB24Type(m_ResizeType->Get(), false)) return E_FAIL;
      if (!IsEqualGUID(in.majortype, out.majortype)) return E_FAIL;
      return AcceptsOutputHeader(*inHeader, *outHeader, settings) ? S_OK : E_FAIL;
    }
    MediaType plain;
    if (FAILED(ToVideoInfoType(in, plain))) return E_FAIL;
    return IsSameMediaType(plain.Get(), out) ? S_OK : E_FAIL;
  });
}

HRESULT CQorFX::GetMediaType(int position, MediaType& type) {
  return Guarded([&]() -> HRESULT {
    if (!InputPin()->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const HRESULT hr = ToVideoInfoType(InputPin()->ConnectedType(), type);
    if (FAILED(hr)) return hr;
    auto& info = *reinterpret_cast<VIDEOINFOHEADER*>(type.Get().pbFormat);
    const FrameSettings settings = m_Pipeline.CopySettings();
    if (settings.Rotation.Enabled) m_Pipeline.UpdateRotationGeometry(InputHeader());
    const std::optional<BITMAPINFOHEADER> header = OutputFrameHeader(info.bmiHeader, settings);
    if (!header) return E_FAIL;
    if (settings.Resize.Enabled || settings.Rotation.Enabled) {
      info.bmiHeader = *header;
      FitRectangles(info);
    }
    type.Get().bFixedSizeSamples = TRUE;
    type.Get().bTemporalCompression = FALSE;
    type.Get().lSampleSize = header->biSizeImage;
    return S_OK;
  });
}

HRESULT CQorFX::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) {
  if (allocator == nullptr) return E_POINTER;
  // Copying the settings may run out of memory, which must not leave the call.
  return Guarded([&]() -> HRESULT {
    const BITMAPINFOHEADER* input = InputHeader();
    if (input == nullptr) return E_UNEXPECTED;
    const AM_MEDIA_TYPE& inputType = InputPin()->ConnectedType();
    const std::optional<std::uint32_t> fixed =
        inputType.bFixedSizeSamples ? std::optional<std::uint32_t>(inputType.lSampleSize) : std::nullopt;
    const std::uint32_t bytes = OutputBufferBytes(*input, fixed, m_Pipeline.CopySettings());
    if (bytes == 0) return E_FAIL;
    request.cBuffers = 1;
    request.cbBuffer = static_cast<LONG>(bytes);
    if (request.cbAlign == 0) request.cbAlign = 1;
    ALLOCATOR_PROPERTIES granted{};
    const HRESULT hr = allocator->SetProperties(&request, &granted);
    if (FAILED(hr)) return hr;
    return granted.cBuffers >= request.cBuffers && granted.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
  });
}

HRESULT CQorFX::SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) {
  const BITMAPINFOHEADER* header = FindBitmapHeader(type);
  const std::lock_guard lock(m_HeaderLock);
  std::optional<BITMAPINFOHEADER>& kept = direction == PINDIR_INPUT ? m_Headers.Input : m_Headers.Output;
  kept = header != nullptr ? std::optional<BITMAPINFOHEADER>(*header) : std::nullopt;
  return S_OK;
}

HRESULT CQorFX::BreakConnect(PIN_DIRECTION direction) {
  const std::lock_guard lock(m_HeaderLock);
  (direction == PINDIR_INPUT ? m_Headers.Input : m_Headers.Output).reset();
  return S_OK;
}

CQorFX::ConnectedHeaders CQorFX::Headers() const {
  const std::lock_guard lock(m_HeaderLock);
  return m_Headers;
}

HRESULT CQorFX::Transform(IMediaSample* in, IMediaSample* out) {
  const BITMAPINFOHEADER* inHeader = InputHeader();
  const BITMAPINFOHEADER* outHeader =
      OutputPin()->IsConnected() ? FindBitmapHeader(OutputPin()->ConnectedType()) : nullptr;
  if (inHeader == nullptr || outHeader == nullptr) return S_FALSE;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  if (FAILED(in->GetPointer(&from)) || FAILED(out->GetPointer(&to)) || from == nullptr || to == nullptr) {
    return S_FALSE;
  }
  const LONG inLength = in->GetActualDataLength();
  const LONG outSize = out->GetSize();
  if (inLength < 0 || outSize < 0) return S_FALSE;
  FrameInput input{*inHeader, {from, static_cast<std::size_t>(inLength)}};
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // The time stamp shows the position in the whole stream: sample times count from the start of their segment,
  // which a seek moves.
  REFERENCE_TIME position = 0;
  if (SUCCEEDED(in->GetTime(&start, &stop)) && !__builtin_add_overflow(InputPin()->SegmentStart(), start, &position)) {
    input.Time = position;
  }
  const FrameOutput output{*outHeader, {to, static_cast<std::size_t>(outSize)}};
  const FrameResult result = m_Pipeline.ProcessFrame(input, output);
  if (result.Status != FrameStatus::Delivered) return S_FALSE;
  out->SetActualDataLength(static_cast<LONG>(result.DataLength));
  return S_OK;
}

// ---- IQorFX --------------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::GetEffects(EffectSettings* settings) {
  return Give(settings, m_Pipeline.GetEffects());
}

HRESULT STDMETHODCALLTYPE CQorFX::SetEffects(const EffectSettings* settings) {
  if (settings == nullptr) return E_POINTER;
  m_Pipeline.SetEffects(*settings);
  return S_OK;
}

// ---- IResize -------------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::get_Size(int* height, int* width, LONG* mode) {
  if (height == nullptr || width == nullptr || mode == nullptr) return E_POINTER;
  const ResizeSettings resize = m_Pipeline.GetResize();
  *mode = resize.Mode;
  *height = resize.Height;
  *width = resize.Width;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::get_InputSize(int* height, int* width) {
  if (height == nullptr || width == nullptr) return E_POINTER;
  const ResizeSettings resize = m_Pipeline.GetResize();
  *height = resize.Height;
  *width = resize.Width;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::put_Size(int height, int width, LONG mode) {
  m_Pipeline.SetResize(width, height, static_cast<int>(mode));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::get_MediaType(AM_MEDIA_TYPE* type) { return type == nullptr ? E_POINTER : S_OK; }

HRESULT STDMETHODCALLTYPE CQorFX::put_MediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_ResizeTypeLock);
    const ResizeSettings resize = m_Pipeline.GetResize();
    m_ResizeType.emplace(*type);
    // Resizing is on from here, whatever the type turns out to be.
    m_Pipeline.SetResize(resize.Width, resize.Height, resize.Mode);
    if (!IsRGB24Type(*type, false)) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* found = FindBitmapHeader(*type);
    if (found == nullptr) return E_FAIL;
    const BITMAPINFOHEADER& header = *found;
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    m_Pipeline.SetResize(header.biWidth, static_cast<int>(height), resize.Mode);
    return S_OK;
  });
}

// ---- IQorRotateTransform -------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::SetAngle(int degrees) {
  m_Pipeline.SetAngle(degrees);
  return Guarded([&]() -> HRESULT {
    const std::optional<BITMAPINFOHEADER> input = Headers().Input;
    m_Pipeline.UpdateRotationGeometry(input ? &*input : nullptr);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CQorFX::SetKeepRotatedSize(int keep) {
  m_Pipeline.SetKeepRotatedSize(keep != 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::GetCurrentImage(int* size, BYTE* buffer) {
  if (size == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const ConnectedHeaders headers = Headers();
    if (!headers.Input) return E_FAIL;
    const BITMAPINFOHEADER& input = *headers.Input;
    if (buffer == nullptr) {
      // What a buffer call gives: a frame of the output's geometry, which resizing and a kept turn make differ from
      // the input's, in size and in row padding.
      const std::optional<BITMAPINFOHEADER> made = OutputFrameHeader(input, m_Pipeline.CopySettings());
      const std::uint64_t bytes = headers.Output
                                      ? ComputeImageBytes(headers.Output->biWidth, headers.Output->biHeight, 24)
                                  : made ? made->biSizeImage
                                         : ComputeImageBytes(input.biWidth, input.biHeight, 24);
      if (bytes > INT32_MAX) return E_FAIL;
      *size = static_cast<int>(bytes);
      return S_OK;
    }
    if (*size < 0) return E_INVALIDARG;
    const std::optional<std::size_t> copied = m_Pipeline.CopySnapshot({buffer, static_cast<std::size_t>(*size)});
    if (!copied) return E_FAIL;
    *size = static_cast<int>(*copied);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CQorFX::SetRotateOption(int option) {
  m_Pipeline.SetRotateOption(option);
  return S_OK;
}

// ---- IQorBorder ----------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::SetBorderColor(COLORREF colour) {
  m_Pipeline.SetBorderColour(colour);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetBorderSize(double widthFraction, double heightFraction) {
  m_Pipeline.SetBorderSize(widthFraction, heightFraction);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::GetBorderColor(COLORREF* colour) {
  return Give(colour, static_cast<COLORREF>(m_Pipeline.GetBorder().Colour));
}

HRESULT STDMETHODCALLTYPE CQorFX::GetBorderSize(double* widthFraction, double* heightFraction) {
  if (widthFraction == nullptr || heightFraction == nullptr) return E_POINTER;
  const BorderSettings border = m_Pipeline.GetBorder();
  *widthFraction = border.WidthFraction;
  *heightFraction = border.HeightFraction;
  return S_OK;
}

// ---- IQorTimeStamp -------------------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::SetEnabled(int enabled) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.Enabled = enabled; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetBackColor(COLORREF colour) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.BackColour = colour; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetTextColor(COLORREF colour) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.TextColour = colour; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetTransparent(int transparent) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.Transparent = transparent; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetFont(const LOGFONTA* font) {
  if (font == nullptr) return E_POINTER;
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { std::memcpy(&stamp.Font, font, sizeof stamp.Font); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::SetPosition(int position) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.Position = position; });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::Reset() {
  m_Pipeline.EditTimeStamp([](TimeStampSettings& stamp) { stamp = DefaultTimeStampSettings(); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::GetEnabled(int* enabled) { return Give(enabled, m_Pipeline.GetTimeStamp().Enabled); }

HRESULT STDMETHODCALLTYPE CQorFX::GetBackColor(COLORREF* colour) {
  return Give(colour, static_cast<COLORREF>(m_Pipeline.GetTimeStamp().BackColour));
}

HRESULT STDMETHODCALLTYPE CQorFX::GetTextColor(COLORREF* colour) {
  return Give(colour, static_cast<COLORREF>(m_Pipeline.GetTimeStamp().TextColour));
}

HRESULT STDMETHODCALLTYPE CQorFX::GetTransparent(int* transparent) {
  return Give(transparent, m_Pipeline.GetTimeStamp().Transparent);
}

HRESULT STDMETHODCALLTYPE CQorFX::GetFont(LOGFONTA* font) {
  if (font == nullptr) return E_POINTER;
  const TimeStampSettings stamp = m_Pipeline.GetTimeStamp();
  std::memcpy(font, &stamp.Font, sizeof *font);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CQorFX::GetPosition(int* position) {
  return Give(position, m_Pipeline.GetTimeStamp().Position);
}

HRESULT STDMETHODCALLTYPE CQorFX::SetDuration(LONGLONG duration) {
  m_Pipeline.EditTimeStamp([&](TimeStampSettings& stamp) { stamp.Duration = duration; });
  return S_OK;
}

// ---- ISpecifyPropertyPages -----------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQorFX::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pages->pElems == nullptr) return E_OUTOFMEMORY;
  pages->cElems = 1;
  pages->pElems[0] = CLSID_QorFXProp;
  return S_OK;
}

}  // namespace qor
