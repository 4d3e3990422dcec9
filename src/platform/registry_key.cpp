/*
 * Wraps the handles of the registry calls in an object that closes them when it goes. OpenPair
 * settles at construction whether the key can be written, only read or neither, and the other
 * methods tell these cases apart by which handles are null. Values are stored through Write,
 * whatever their type, and the typed getters fetch their bytes through Read, which itself relies
 * on QueryValueEx. Failures come back as error codes or empty results.
 */
#include "platform/registry_key.h"

#include <cstring>

namespace qor {
namespace {

// A string_view must not be built from a null pointer, so null becomes the empty name: the default
// value, or as a subkey the parent itself.
std::string_view NameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// The pair of handles that the constructor opens: a writable one that also reads, or a read-only one.
void OpenPair(HKEY parent, const char* subkey, HKEY& readKey, HKEY& writeKey) {
  // Creating also opens a key that exists, so this one call covers both cases. Both members then
  // hold the same handle, which ClosePair must close only once.
  if (RegistryCreateKey(parent, NameOf(subkey), &writeKey) == ERROR_SUCCESS) {
    readKey = writeKey;
    return;
  }
  writeKey = nullptr;
  if (RegistryOpenKey(parent, NameOf(subkey), KEY_READ, &readKey) != ERROR_SUCCESS) readKey = nullptr;
}

// Accepts a pair that is half open or not open at all, and leaves both handles null, so that the
// pair can be opened again or closed twice without harm.
void ClosePair(HKEY& readKey, HKEY& writeKey) {
  if (writeKey && writeKey != readKey) RegistryCloseKey(writeKey);
  if (readKey) RegistryCloseKey(readKey);
  readKey = writeKey = nullptr;
}

}  // namespace

// A failure is not reported here; IsOpen and CanWrite tell how far the opening got.
CRegistryKey::CRegistryKey(HKEY parent, const char* subkey) : m_Path(NameOf(subkey)) {
  OpenPair(parent, subkey, m_ReadKey, m_WriteKey);
}

CRegistryKey::~CRegistryKey() {
  ClosePair(m_ReadKey, m_WriteKey);
  ClosePair(m_SecondReadKey, m_SecondWriteKey);
}

LONG CRegistryKey::SetFallback(HKEY parent, const char* subkey) {
  // An earlier fallback is closed first, since OpenPair overwrites the handles without closing
  // them.
  ClosePair(m_SecondReadKey, m_SecondWriteKey);
  OpenPair(parent, subkey, m_SecondReadKey, m_SecondWriteKey);
  // The code stands for any failure to open, whatever the underlying call returned.
  return m_SecondReadKey ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG CRegistryKey::Write(const char* name, DWORD type, std::span<const BYTE> data) {
  if (!m_WriteKey) return ERROR_CANTWRITE;
  const LONG result = RegistrySetValue(m_WriteKey, NameOf(name), type, data);
  if (!m_SecondWriteKey) return result;
  if (result != ERROR_SUCCESS) return RegistrySetValue(m_SecondWriteKey, NameOf(name), type, data);
  // Removes an older copy, which a read would otherwise find if the main key failed later. The
  // result is ignored because there is often nothing to remove.
  RegistryDeleteValue(m_SecondWriteKey, NameOf(name));
  return result;
}

LONG CRegistryKey::SetValue(const char* name, const void* data, DWORD size) {
  // Null data stores an empty value, whatever `size` says.
  const std::span bytes(static_cast<const BYTE*>(data), data ? size : 0);
  return Write(name, REG_SZ, bytes);
}

LONG CRegistryKey::SetString(const char* name, const char* text) {
  if (!text) text = "";
  // The terminating zero is part of the stored value: "abc" takes 4 bytes.
  return SetValue(name, text, static_cast<DWORD>(std::strlen(text) + 1));
}

LONG CRegistryKey::SetDword(const char* name, DWORD value) {
  // The number is stored in the machine's own byte order, and GetDword copies it back the same
  // way.
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return Write(name, REG_DWORD, bytes);
}

LONG CRegistryKey::SetBinary(const char* name, std::span<const BYTE> data) { return Write(name, REG_BINARY, data); }

LONG CRegistryKey::QueryValueEx(const char* name, DWORD* type, void* data, DWORD* size) const {
  if (!m_ReadKey) return ERROR_INVALID_HANDLE;
  auto* bytes = static_cast<BYTE*>(data);
  LONG result = RegistryQueryValue(m_ReadKey, NameOf(name), type, bytes, size);
  if (result != ERROR_SUCCESS && m_SecondReadKey) {
    result = RegistryQueryValue(m_SecondReadKey, NameOf(name), type, bytes, size);
  }
  return result == ERROR_MORE_DATA && !data ? ERROR_SUCCESS : result;
}

LONG CRegistryKey::QueryValue(const char* name, void* data, DWORD* size) const {
  return QueryValueEx(name, nullptr, data, size);
}

std::optional<std::vector<BYTE>> CRegistryKey::Read(const char* name, DWORD* type) const {
  // The value may grow between the size query and the read; a few rounds settle it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    if (QueryValueEx(name, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> bytes(size);
    const LONG result = QueryValueEx(name, type, bytes.data(), &size);
    if (result == ERROR_SUCCESS) {
      bytes.resize(size);
      return bytes;
    }
    // Only a buffer that has become too small is worth another round; other errors would just come
    // again.
    if (result != ERROR_MORE_DATA) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> CRegistryKey::GetString(const char* name) const {
  DWORD type = REG_NONE;
  const std::optional<std::vector<BYTE>> bytes = Read(name, &type);
  if (!bytes || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Cuts at the first zero. Data stored without one is kept whole, because std::string supplies a
  // terminator of its own.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::optional<DWORD> CRegistryKey::GetDword(const char* name) const {
  DWORD type = REG_NONE;
  const std::optional<std::vector<BYTE>> bytes = Read(name, &type);
  // The size check comes before the copy, which would otherwise read past the end of a shorter
  // value.
  if (!bytes || type != REG_DWORD || bytes->size() != sizeof(DWORD)) return std::nullopt;
  DWORD value = 0;
  std::memcpy(&value, bytes->data(), sizeof value);
  return value;
}

std::optional<std::vector<BYTE>> CRegistryKey::GetBinary(const char* name) const { return Read(name, nullptr); }

LONG CRegistryKey::DeleteValue(const char* name) {
  return m_WriteKey ? RegistryDeleteValue(m_WriteKey, NameOf(name)) : ERROR_CANTWRITE;
}

LONG CRegistryKey::DeleteSubkey(const char* subkey) {
  // An empty name would empty this key itself, which is not what deleting a subkey means.
  if (NameOf(subkey).empty()) return ERROR_BAD_PATHNAME;
  return m_WriteKey ? RegistryDeleteTree(m_WriteKey, NameOf(subkey)) : ERROR_CANTWRITE;
}

std::vector<std::string> CRegistryKey::GetValueNames() const {
  // An error also gives an empty list, so the result does not tell a failure from a key without
  // values.
  return m_ReadKey ? RegistryValueNames(m_ReadKey) : std::vector<std::string>();
}

std::vector<std::string> CRegistryKey::GetSubkeyNames() const {
  return m_ReadKey ? RegistrySubkeyNames(m_ReadKey) : std::vector<std::string>();
}

}  // namespace qor
