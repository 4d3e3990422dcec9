// AM_MEDIA_TYPE records: deep copies, freeing, comparison, and an owning value type.
#pragma once

#include <windows.h>

#include <strmif.h>

namespace qor {

/// Makes `target` a deep copy of `source`: the format block is copied into task memory and the unknown gets a
/// reference of its own. `target` is overwritten, not freed first. E_OUTOFMEMORY (with `target` holding no format)
/// when the block cannot be allocated.
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);
/// Frees the format block and releases the unknown of `type`, leaving both empty. The record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
/// A copy of `source` in task memory, as enumerators and IMediaSample hand out; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& source);
/// Frees the format of a record in task memory and then the record; null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* type);
/// True when the major type, subtype, format type, format length and format bytes are all the same.
bool IsSameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
/// True when the major type, subtype or format type is GUID_NULL: such a type stands for many.
bool IsPartialMediaType(const AM_MEDIA_TYPE& type);
/// True when `type` fits `pattern`: each GUID_NULL of the pattern's major, sub and format type matches anything, and a
/// full pattern must be the same type.
bool MatchesMediaType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern);

/// An AM_MEDIA_TYPE that owns its format block.
class MediaType {
 public:
  MediaType();
  /// Throws std::bad_alloc when the format block cannot be copied.
  explicit MediaType(const AM_MEDIA_TYPE& source);
  MediaType(const MediaType& other);
  MediaType& operator=(const MediaType& other);
  ~MediaType();

  const AM_MEDIA_TYPE& Get() const { return m_Type; }
  AM_MEDIA_TYPE& Get() { return m_Type; }
  /// Replaces the type by a copy of `source`; E_OUTOFMEMORY leaves it empty.
  HRESULT Set(const AM_MEDIA_TYPE& source);
  /// Frees the format and zeroes the record.
  void Clear();
  /// Replaces the format block by `size` zeroed bytes and returns it; null when memory runs out.
  BYTE* AllocFormat(ULONG size);

 private:
  AM_MEDIA_TYPE m_Type;
};

}  // namespace qor
