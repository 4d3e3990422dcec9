#include "videofilter/directshow/video_types.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <cstring>

namespace qor {
namespace {

// Which record the format block starts with, when it is long enough for it.
enum class HeaderKind { None, VideoInfo, VideoInfo2 };

HeaderKind KindOf(const AM_MEDIA_TYPE& type) {
  if (type.pbFormat == nullptr) return HeaderKind::None;
  struct Rule {
    const GUID* Format;
    ULONG MinimumBytes;
    HeaderKind Kind;
  };
  static const Rule kRules[] = {
      {&FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), HeaderKind::VideoInfo},
      {&FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), HeaderKind::VideoInfo2},
      {&FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO), HeaderKind::VideoInfo},
      {&FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO), HeaderKind::VideoInfo2},
  };
  for (const Rule& rule : kRules) {
    if (IsEqualGUID(type.formattype, *rule.Format)) {
      return type.cbFormat >= rule.MinimumBytes ? rule.Kind : HeaderKind::None;
    }
  }
  return HeaderKind::None;
}

}  // namespace

BITMAPINFOHEADER* FindBitmapHeader(AM_MEDIA_TYPE& type) {
  switch (KindOf(type)) {
    case HeaderKind::VideoInfo: return &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    case HeaderKind::VideoInfo2: return &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    case HeaderKind::None: break;
  }
  return nullptr;
}

const BITMAPINFOHEADER* FindBitmapHeader(const AM_MEDIA_TYPE& type) {
  return FindBitmapHeader(const_cast<AM_MEDIA_TYPE&>(type));
}

bool IsRGB24Type(const AM_MEDIA_TYPE& type, bool videoInfoOnly) {
  if (!IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24)) return false;
  if (videoInfoOnly && !IsEqualGUID(type.formattype, FORMAT_VideoInfo)) return false;
  const BITMAPINFOHEADER* header = FindBitmapHeader(type);
  return header != nullptr && header->biBitCount == 24 && header->biCompression == BI_RGB;
}

HRESULT ToVideoInfoType(const AM_MEDIA_TYPE& type, MediaType& result) {
  const HeaderKind kind = KindOf(type);
  if (kind == HeaderKind::None) return E_FAIL;
  VIDEOINFOHEADER info{};
  if (kind == HeaderKind::VideoInfo) {
    std::memcpy(&info, type.pbFormat, sizeof info);
  } else {
    const auto& from = *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    info.rcSource = from.rcSource;
    info.rcTarget = from.rcTarget;
    info.dwBitRate = from.dwBitRate;
    info.dwBitErrorRate = from.dwBitErrorRate;
    info.AvgTimePerFrame = from.AvgTimePerFrame;
    info.bmiHeader = from.bmiHeader;
  }
  AM_MEDIA_TYPE plain = type;
  plain.formattype = FORMAT_VideoInfo;
  plain.cbFormat = sizeof info;
  plain.pbFormat = reinterpret_cast<BYTE*>(&info);
  return result.Set(plain);
}

}  // namespace qor
