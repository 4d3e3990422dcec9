#include "videofilter/directshow/video_types.h"

#include <uuids.h>

#include <cstring>

namespace qor {
namespace {

// Which record the format block starts with, when it is long enough for it.
enum class HeaderKind { None, VideoInfo, VideoInfo2 };

// The least lengths of the blocks are those of their records: an MPEG block adds its sequence header's fields.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112);
static_assert(sizeof(MPEG1VIDEOINFO) == 104 && sizeof(MPEG2VIDEOINFO) == 136);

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

VideoFormatHeaders GetBitmapInfoHeader(const AM_MEDIA_TYPE& type) {
  switch (KindOf(type)) {
    case HeaderKind::VideoInfo: {
      auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
      return {.Bitmap = &info->bmiHeader, .VideoInfo = info};
    }
    case HeaderKind::VideoInfo2: {
      auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat);
      return {.Bitmap = &info->bmiHeader, .VideoInfo2 = info};
    }
    case HeaderKind::None: break;
  }
  return {};
}

bool GetBitmapInfoHeader(const AM_MEDIA_TYPE* type, BITMAPINFOHEADER** bitmap, VIDEOINFOHEADER** videoInfo,
                         VIDEOINFOHEADER2** videoInfo2) {
  const VideoFormatHeaders found = type != nullptr ? GetBitmapInfoHeader(*type) : VideoFormatHeaders{};
  if (bitmap != nullptr) *bitmap = found.Bitmap;
  if (videoInfo != nullptr) *videoInfo = found.VideoInfo;
  if (videoInfo2 != nullptr) *videoInfo2 = found.VideoInfo2;
  return found.Bitmap != nullptr;
}

BITMAPINFOHEADER* FindBitmapHeader(AM_MEDIA_TYPE& type) { return GetBitmapInfoHeader(type).Bitmap; }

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
