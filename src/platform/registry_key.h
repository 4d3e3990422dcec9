// One registry key, open for as long as the object lives.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/win32_types.h"

namespace qor {

/// Opens parent\subkey for reading and writing, making it when it is missing, or for reading only when that fails
/// (for example in a store that may not be written); when neither works the key is not open and every call fails.
/// Results are Win32 error codes, 0 for success. A null name is the key's default value.
///
///     CRegistryKey key(HKEY_CURRENT_USER, "Software\\Qor Labs\\Develop Mode\\Default Raw Settings");
///     key.SetString("Generic", text.c_str());
///     std::optional<std::string> stored = key.GetString("Generic");
///
/// The fallback keys of SetFallback are consulted when the main key cannot read a value, and take writes when the
/// main key cannot; nothing in the engine sets them.
class CRegistryKey {
 public:
  CRegistryKey(HKEY parent, const char* subkey);
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  ~CRegistryKey();

  /// Opens parent\subkey as the fallback pair, like the constructor; 0 when at least the read key opened.
  LONG SetFallback(HKEY parent, const char* subkey);

  bool IsOpen() const { return m_ReadKey != nullptr; }
  bool CanWrite() const { return m_WriteKey != nullptr; }
  /// The subkey as given to the constructor.
  const std::string& GetPath() const { return m_Path; }
  /// The handle for opening keys below this one (as a parent); null when the key is not open.
  HKEY GetHandle() const { return m_WriteKey ? m_WriteKey : m_ReadKey; }

  /// Stores `size` bytes of `data` as a REG_SZ value (so `data` should end with its zero). ERROR_CANTWRITE (1013)
  /// when no key could be opened for writing. When a fallback write key exists, a failed write goes there instead;
  /// a successful one removes the value from the fallback.
  LONG SetValue(const char* name, const void* data, DWORD size);
  /// SetValue of the text with its terminating zero; null stores the empty text.
  LONG SetString(const char* name, const char* text);
  /// Stores a REG_DWORD or REG_BINARY value, with the same rules as SetValue.
  LONG SetDword(const char* name, DWORD value);
  LONG SetBinary(const char* name, std::span<const BYTE> data);

  /// Reads a value as RegQueryValueEx does (see RegistryQueryValue), trying the fallback read key when the main one
  /// fails. A size query (null data) that meets ERROR_MORE_DATA counts as a success.
  LONG QueryValueEx(const char* name, DWORD* type, void* data, DWORD* size) const;
  LONG QueryValue(const char* name, void* data, DWORD* size) const;

  /// A REG_SZ or REG_EXPAND_SZ value up to its first zero; none when it is missing or of another type.
  std::optional<std::string> GetString(const char* name) const;
  /// A REG_DWORD value; none when it is missing or of another type or size.
  std::optional<DWORD> GetDword(const char* name) const;
  /// The bytes of a value of any type; none when it is missing.
  std::optional<std::vector<BYTE>> GetBinary(const char* name) const;

  /// Removes a value, or a subkey with all below it, through the write key. ERROR_CANTWRITE without one.
  LONG DeleteValue(const char* name);
  LONG DeleteSubkey(const char* subkey);

  /// The names of the values (in the order they were made) and of the subkeys (ignoring case, in ASCII order).
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetSubkeyNames() const;

 private:
  LONG Write(const char* name, DWORD type, std::span<const BYTE> data);
  std::optional<std::vector<BYTE>> Read(const char* name, DWORD* type) const;

  HKEY m_ReadKey = nullptr;
  HKEY m_SecondReadKey = nullptr;
  HKEY m_WriteKey = nullptr;
  HKEY m_SecondWriteKey = nullptr;
  std::string m_Path;
};

}  // namespace qor
