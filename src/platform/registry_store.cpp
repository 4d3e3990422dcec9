/*
 * Keeps a registry tree in one text file and holds no copy of it between calls: a call that reads
 * or changes keys loads the file into a Store, finds its node by path and, after a change, writes
 * the whole tree back. Inspect carries the reads and Modify the changes to values and subtrees,
 * while CreateKey and OpenKey turn a path into a Handle listed in g_Open. g_Lock orders the
 * threads of this process, and a FileLock the writers of several processes. The order is g_Lock,
 * then the file lock, then Load, then Save.
 */
#include "platform/registry_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/file_lock.h"
#include "platform/strings.h"

namespace qor::registry_store {
namespace {

// The file holds one line per key, "[ROOT\name\name]", followed by a line per value, "name=type:hex bytes". Names are
// written with %XX for the bytes that would break a line up, so any name survives and none can reach the file system.
constexpr std::string_view kFileName = "registry.txt";
// Load compares this line exactly, so changing it makes existing stores count as damaged.
constexpr std::string_view kFirstLine = "QorFX registry 1";
// Writers in other processes take turns through this file beside the store; readers need no turn, since a store is
// only ever replaced whole.
constexpr std::string_view kLockName = "registry.lock";
// Where a store that could not be read whole is kept once it has been replaced.
constexpr std::string_view kDamagedExtension = ".damaged";

struct Value {
  std::string Name;
  DWORD Type = REG_NONE;
  std::vector<BYTE> Data;
};

// Names are unique within a key, ignoring case, since AddSubkey and Load look for an existing
// entry first. Subkeys sit behind pointers, so a Key* stays good when its siblings are added or
// moved; a Value* does not survive a change to Values.
struct Key {
  std::string Name;
  std::vector<Value> Values;                  // in the order they were made
  std::vector<std::unique_ptr<Key>> Subkeys;  // in CompareNoCase order
};

struct RootName {
  HKEY Handle;
  std::string_view Name;
};

// These names are the top-level keys of the tree and appear as the first name in each key line of
// the file.
const RootName kRoots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                           {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                           {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                           {HKEY_USERS, "HKEY_USERS"}};

// What a handle stands for. The tree is read again for every call, so a handle holds a path, not a node.
struct Handle {
  // Fixed when the key is opened, so a later SetFolder does not move open handles to another
  // store.
  std::filesystem::path File;
  bool ReadOnlyStore = false;
  std::vector<std::string> Path;  // the root's name first
  // The access of this one handle. It may be false in a store that can be written, but is not true
  // when ReadOnlyStore is set.
  bool Writable = false;
};

// Guards the three variables below. The public functions take it and the helpers expect it to be
// held. It is not recursive, so a callback given to Modify or Inspect must not call a public
// function of this store.
std::mutex g_Lock;
std::filesystem::path g_File;
bool g_ReadOnly = false;
// The key is the address of the Handle it owns, which makes it unique for as long as it is open.
std::map<HKEY, std::unique_ptr<Handle>> g_Open;

// Blanks, control bytes and bytes from 0x7F up are escaped, as are the characters that the line
// format uses. A ':' may stay, because Load looks for it only after the '='.
bool IsNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F && c != '%' && c != '=' && c != '[' && c != ']' && c != '\\';
}

// "a=b" becomes "a%3Db". The cast to unsigned keeps bytes above 0x7F from giving a negative index
// into kHex.
std::string Escape(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : name) {
    if (IsNameByte(c)) {
      text += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      text += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escape: "%3D" gives 3 * 16 + 13 = 61, which is '='. A '%' without two hex digits after it
// makes the whole name invalid.
std::optional<std::string> Unescape(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    // In "%4" the test is 0 + 2 >= 2, so the missing second digit is never read.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return name;
}

// Empty text gives an empty vector, which is a valid value and not the same as none. "0aff" gives
// the bytes 10 and 255.
std::optional<std::vector<BYTE>> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<BYTE> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<BYTE>(high * 16 + low);
  }
  return bytes;
}

Key* FindSubkey(const Key& key, std::string_view name) {
  for (const auto& subkey : key.Subkeys) {
    if (EqualsNoCase(subkey->Name, name)) return subkey.get();
  }
  return nullptr;
}

Key& AddSubkey(Key& key, std::string_view name) {
  // A name that differs only in case finds the existing key, which keeps its own spelling.
  if (Key* existing = FindSubkey(key, name)) return *existing;
  // Inserting before the first greater name keeps the order: "Beta" goes between "Alpha" and
  // "gamma". If none is greater, the place is the end.
  const auto place = std::ranges::find_if(
      key.Subkeys, [&](const std::unique_ptr<Key>& subkey) { return CompareNoCase(subkey->Name, name) > 0; });
  auto made = std::make_unique<Key>();
  made->Name = name;
  return **key.Subkeys.insert(place, std::move(made));
}

// An empty path gives the tree itself, on which DeleteTree relies when the path has one name.
Key* FindPath(Key& tree, std::span<const std::string> path) {
  Key* key = &tree;
  for (const std::string& name : path) {
    key = FindSubkey(*key, name);
    if (!key) return nullptr;
  }
  return key;
}

Value* FindValue(Key& key, std::string_view name) {
  const auto found =
      std::ranges::find_if(key.Values, [&](const Value& value) { return EqualsNoCase(value.Name, name); });
  return found == key.Values.end() ? nullptr : &*found;
}

// What a store file held. A store that could not be read whole is Damaged: what could be read stays readable, and the
// file is kept aside as registry.damaged when it is first replaced, so that a write never destroys what was not read.
struct Store {
  Key Tree;
  bool Damaged = false;
};

Store Load(const std::filesystem::path& file) {
  Store store;
  std::ifstream in(file, std::ios::binary);
  // A file that does not exist gives an empty store without damage, which is how a new store
  // begins.
  if (!in) {
    std::error_code error;
    store.Damaged = std::filesystem::exists(file, error);  // there, but not to be read
    return store;
  }
  Key& tree = store.Tree;
  std::string line;
  if (std::getline(in, line) && !line.empty() && line.back() == '\r') line.pop_back();
  // With another first line nothing more is read: the tree stays empty and the store counts as
  // damaged. A file of zero bytes ends here too, as getline fails on it.
  if (!in || line != kFirstLine) {
    store.Damaged = true;
    return store;
  }
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a store edited by hand on Windows
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // The path is walked from the top and missing keys are made on the way, so a key line does
      // not depend on its parents having lines of their own.
      current = &tree;
      std::string_view rest = std::string_view(line).substr(1, line.size() - 2);
      while (current) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::optional<std::string> name = Unescape(rest.substr(0, end));
        // A bad or empty name leaves no current key. The value lines that follow are then dropped
        // as damage instead of landing in the key before.
        current = name && !name->empty() ? &AddSubkey(*current, *name) : nullptr;
        if (end == rest.size()) break;
        rest.remove_prefix(end + 1);
      }
      store.Damaged = store.Damaged || !current;
      continue;
    }
    const std::size_t equals = line.find('=');
    // The search starts at the '=', so a ':' in the name does no harm: "a:b=1:6100" has its '=' at
    // 3 and its ':' at 5, giving type 1 and the bytes 61 00. Without a '=' it starts at the end of
    // the line and finds nothing.
    const std::size_t colon = line.find(':', equals == std::string::npos ? line.size() : equals);
    if (!current || equals == std::string::npos || colon == std::string::npos) {
      store.Damaged = true;
      continue;
    }
    const std::string_view text = line;
    const std::optional<std::string> name = Unescape(text.substr(0, equals));
    DWORD type = 0;
    const std::string_view typeText = text.substr(equals + 1, colon - equals - 1);
    const auto [end, error] = std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
    std::optional<std::vector<BYTE>> data = ParseHex(text.substr(colon + 1));
    // The number must fill the whole field and fit a DWORD, so "4x", an empty type and one that
    // overflows all mark the store as damaged.
    if (!name || error != std::errc() || end != typeText.data() + typeText.size() || !data) {
      store.Damaged = true;
      continue;
    }
    // If a name occurs twice, the later line wins but the value keeps its first place.
    if (Value* existing = FindValue(*current, *name)) {
      existing->Type = type;
      existing->Data = std::move(*data);
    } else {
      current->Values.push_back({*name, type, std::move(*data)});
    }
  }
  // The loop ends in the same way at the end of the file and on a read error; only bad() shows
  // that something was lost.
  store.Damaged = store.Damaged || in.bad();
  return store;
}

void Write(std::ostream& out, const Key& key, const std::string& path) {
  // The tree's own node has no name and gets no line. A key without values still gets one, or it
  // would be gone at the next load.
  if (!path.empty()) {
    out << '[' << path << "]\n";
    for (const Value& value : key.Values) {
      static constexpr char kHex[] = "0123456789abcdef";
      out << Escape(value.Name) << '=' << value.Type << ':';
      for (const BYTE byte : value.Data) out << kHex[byte >> 4] << kHex[byte & 15];
      out << '\n';
    }
  }
  // Each name is escaped by itself and the '\' added afterwards, so a '\' inside a name cannot
  // pass for a separator.
  for (const auto& subkey : key.Subkeys)
    Write(out, *subkey, path.empty() ? Escape(subkey->Name) : path + '\\' + Escape(subkey->Name));
}

// A whole new file is written beside the old one and then takes its place, so that a reader never sees half a store.
// A damaged store is first moved aside (replacing one moved aside before).
bool Save(const std::filesystem::path& file, const Store& store) {
  std::error_code error;
  // The error is not checked here, because a missing folder makes the opening of the temporary
  // file fail.
  std::filesystem::create_directories(file.parent_path(), error);
  std::filesystem::path temporary = file;
  // The new file lies in the same folder, so the rename does not have to cross file systems.
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << kFirstLine << '\n';
    Write(out, store.Tree, {});
    // Flushing before the test brings out write errors, such as a full disk, while the old store
    // is still in place.
    out.flush();
    if (!out) return false;
  }
  // The stream was closed at the end of the block above, so the finished file can be renamed.
  if (store.Damaged) {
    std::filesystem::path aside = file;
    aside.replace_extension(kDamagedExtension);
    std::filesystem::rename(file, aside, error);
    std::error_code unknown;
    // A failed rename matters only if the old file is still there, since going on would overwrite
    // what could not be read. If it is gone, there is nothing to keep.
    if (error && std::filesystem::exists(file, unknown)) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

// The writers' turn on the store, or none when the folder cannot be made or the lock not taken.
std::unique_ptr<FileLock> TakeTurn(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // The turn lasts as long as the returned object, so callers must hold it from before Load until
  // after Save.
  auto turn = std::make_unique<FileLock>(file.parent_path() / kLockName);
  if (!turn->IsLocked()) turn.reset();
  return turn;
}

std::optional<std::string_view> RootNameOf(HKEY key) {
  for (const RootName& root : kRoots) {
    if (root.Handle == key) return root.Name;
  }
  return std::nullopt;
}

// The handle behind `key`: an open one, or a predefined root of the active store. Null for anything else.
std::optional<Handle> Resolve(HKEY key) {
  // Returns a copy, which CreateKey and OpenKey extend into the new handle without touching the
  // parent's.
  if (const auto open = g_Open.find(key); open != g_Open.end()) return *open->second;
  const std::optional<std::string_view> root = RootNameOf(key);
  if (!root || g_File.empty()) return std::nullopt;
  return Handle{g_File, g_ReadOnly, {std::string(*root)}, !g_ReadOnly};
}

// Splits "a\b\c" into names. One trailing '\' is allowed; any other empty name makes the path bad.
std::optional<std::vector<std::string>> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  // "a\b\" gives a and b. A lone '\' becomes empty here and is refused below as an empty name.
  if (path.back() == '\\') path.remove_suffix(1);
  while (true) {
    const std::size_t end = std::min(path.find('\\'), path.size());
    if (end == 0) return std::nullopt;
    names.emplace_back(path.substr(0, end));
    if (end == path.size()) return names;
    path.remove_prefix(end + 1);
  }
}

// The key that a handle's path names; a root is always there.
Key* FindNode(Key& tree, std::span<const std::string> path) {
  // A root missing from the file is added to the loaded tree only, and reaches the file if a
  // change is saved. A root therefore never counts as deleted.
  return path.size() == 1 ? &AddSubkey(tree, path[0]) : FindPath(tree, path);
}

HKEY AddHandle(Handle handle) {
  auto owned = std::make_unique<Handle>(std::move(handle));
  // The address is taken before the move, which passes on ownership but leaves the Handle where it
  // is.
  const auto key = reinterpret_cast<HKEY>(owned.get());
  g_Open.emplace(key, std::move(owned));
  return key;
}

// Runs `change` on the key of `key` in a freshly read tree and saves the tree when it asks to.
template <class Change>
LONG Modify(HKEY key, const Change& change) {
  const std::optional<Handle> handle = Resolve(key);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!handle->Writable) return ERROR_ACCESS_DENIED;
  // The turn is taken before the file is read. Otherwise another process could save between Load
  // and Save, and its change would be lost.
  const std::unique_ptr<FileLock> turn = TakeTurn(handle->File);
  if (!turn) return ERROR_CANTWRITE;
  Store store = Load(handle->File);
  Key* node = FindNode(store.Tree, handle->Path);
  // The handle holds only a path, so a key removed since it was opened, here or by another
  // process, shows up at this point.
  if (!node) return ERROR_KEY_DELETED;
  const LONG result = change(*node);
  // A refused change leaves the file as it was.
  if (result != ERROR_SUCCESS) return result;
  return Save(handle->File, store) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The tree is gone when this returns, so `read` must copy out what it needs.
template <class Read>
LONG Inspect(HKEY key, const Read& read) {
  const std::optional<Handle> handle = Resolve(key);
  if (!handle) return ERROR_INVALID_HANDLE;
  Store store = Load(handle->File);
  Key* node = FindNode(store.Tree, handle->Path);
  return node ? read(*node) : ERROR_KEY_DELETED;
}

}  // namespace

void SetFolder(const std::filesystem::path& folder, bool readOnly) {
  const std::lock_guard lock(g_Lock);
  // An empty folder switches the store off for the predefined roots; keys already open go on with
  // their own file.
  g_File = folder.empty() ? std::filesystem::path() : folder / kFileName;
  g_ReadOnly = readOnly;
}

bool IsActive() {
  const std::lock_guard lock(g_Lock);
  return !g_File.empty();
}

std::filesystem::path GetFile() {
  const std::lock_guard lock(g_Lock);
  return g_File;
}

bool Owns(HKEY key) {
  const std::lock_guard lock(g_Lock);
  return g_Open.contains(key) || (RootNameOf(key) && !g_File.empty());
}

LONG CreateKey(HKEY parent, std::string_view subkey, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  const std::lock_guard lock(g_Lock);
  std::optional<Handle> handle = Resolve(parent);
  if (!handle) return ERROR_INVALID_HANDLE;
  const std::optional<std::vector<std::string>> names = SplitPath(subkey);
  if (!names) return ERROR_BAD_PATHNAME;
  // A read-only store refuses even if the key exists, because the handle made here is always
  // writable.
  if (handle->ReadOnlyStore) return ERROR_ACCESS_DENIED;

  const std::unique_ptr<FileLock> turn = TakeTurn(handle->File);
  if (!turn) return ERROR_CANTWRITE;
  Store store = Load(handle->File);
  Key* node = FindNode(store.Tree, handle->Path);
  if (!node) return ERROR_KEY_DELETED;
  bool made = false;
  for (const std::string& name : *names) {
    Key* next = FindSubkey(*node, name);
    if (!next) {
      // Through a parent opened for reading, existing keys can still be reached; only making a new
      // one is refused.
      if (!handle->Writable) return ERROR_ACCESS_DENIED;
      next = &AddSubkey(*node, name);
      made = true;
    }
    node = next;
  }
  // If the whole path was there already, the file is not rewritten.
  if (made && !Save(handle->File, store)) return ERROR_CANTWRITE;
  handle->Path.insert(handle->Path.end(), names->begin(), names->end());
  // The new handle may write whatever access the parent had.
  handle->Writable = true;
  *key = AddHandle(std::move(*handle));
  return ERROR_SUCCESS;
}

LONG OpenKey(HKEY parent, std::string_view subkey, REGSAM access, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  const std::lock_guard lock(g_Lock);
  std::optional<Handle> handle = Resolve(parent);
  if (!handle) return ERROR_INVALID_HANDLE;
  const std::optional<std::vector<std::string>> names = SplitPath(subkey);
  if (!names) return ERROR_BAD_PATHNAME;
  // Either right makes the handle writable as a whole; the two are not kept apart afterwards.
  const bool writable = (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
  if (writable && handle->ReadOnlyStore) return ERROR_ACCESS_DENIED;

  Store store = Load(handle->File);
  handle->Path.insert(handle->Path.end(), names->begin(), names->end());
  // A path of one name is a predefined root, which is there even if the file does not list it.
  if (handle->Path.size() > 1 && !FindPath(store.Tree, handle->Path)) return ERROR_FILE_NOT_FOUND;
  handle->Writable = writable;
  *key = AddHandle(std::move(*handle));
  return ERROR_SUCCESS;
}

LONG CloseKey(HKEY key) {
  const std::lock_guard lock(g_Lock);
  // The roots are not in g_Open, so closing one succeeds and changes nothing.
  if (RootNameOf(key)) return ERROR_SUCCESS;
  // Erasing frees the Handle, so closing the same key a second time gives ERROR_INVALID_HANDLE.
  return g_Open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG QueryValue(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  const std::lock_guard lock(g_Lock);
  return Inspect(key, [&](Key& node) {
    const Value* value = FindValue(node, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->Type;
    const auto needed = static_cast<DWORD>(value->Data.size());
    LONG result = ERROR_SUCCESS;
    if (data) {
      // For a value of 6 bytes and a buffer of 4, nothing is copied, the result is ERROR_MORE_DATA
      // and *size becomes 6.
      if (*size < needed) {
        result = ERROR_MORE_DATA;
      } else if (needed > 0) {
        std::memcpy(data, value->Data.data(), needed);
      }
    }
    if (size) *size = needed;
    return result;
  });
}

LONG SetValue(HKEY key, std::string_view name, DWORD type, std::span<const BYTE> data) {
  // Sizes are reported as a DWORD, so longer data could not be described to a reader.
  if (data.size() > std::numeric_limits<DWORD>::max()) return ERROR_INVALID_PARAMETER;
  const std::lock_guard lock(g_Lock);
  return Modify(key, [&](Key& node) {
    if (Value* existing = FindValue(node, name)) {
      existing->Type = type;
      existing->Data.assign(data.begin(), data.end());
    } else {
      // New values go to the end, which keeps Values in the order they were made; replacing one
      // above leaves its place.
      node.Values.push_back({std::string(name), type, {data.begin(), data.end()}});
    }
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY key, std::string_view name) {
  const std::lock_guard lock(g_Lock);
  return Modify(key, [&](Key& node) {
    const auto erased = std::erase_if(node.Values, [&](const Value& value) { return EqualsNoCase(value.Name, name); });
    return erased ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG DeleteTree(HKEY key, std::string_view subkey) {
  // The path is checked before the lock is taken, as this needs no shared state.
  const std::optional<std::vector<std::string>> names = SplitPath(subkey);
  if (!names) return ERROR_BAD_PATHNAME;
  const std::lock_guard lock(g_Lock);
  return Modify(key, [&](Key& node) {
    // The key itself stays and keeps its line in the file, so handles to it remain usable.
    if (names->empty()) {
      node.Values.clear();
      node.Subkeys.clear();
      return ERROR_SUCCESS;
    }
    // For "a\b" this finds a and then looks for b in it. A single name leaves an empty path, so
    // the parent is the node itself.
    Key* parent = FindPath(node, std::span(*names).first(names->size() - 1));
    const Key* doomed = parent ? FindSubkey(*parent, names->back()) : nullptr;
    if (!doomed) return ERROR_FILE_NOT_FOUND;
    // Erasing the owning pointer frees everything below the key as well.
    std::erase_if(parent->Subkeys, [&](const std::unique_ptr<Key>& child) { return child.get() == doomed; });
    return ERROR_SUCCESS;
  });
}

LONG ValueNames(HKEY key, std::vector<std::string>& names) {
  const std::lock_guard lock(g_Lock);
  return Inspect(key, [&](Key& node) {
    // Names are appended; the vector is not cleared first.
    for (const Value& value : node.Values) names.push_back(value.Name);
    return ERROR_SUCCESS;
  });
}

LONG SubkeyNames(HKEY key, std::vector<std::string>& names) {
  const std::lock_guard lock(g_Lock);
  return Inspect(key, [&](Key& node) {
    // The order comes from AddSubkey, which keeps the subkeys sorted, so no sorting is needed
    // here.
    for (const auto& subkey : node.Subkeys) names.push_back(subkey->Name);
    return ERROR_SUCCESS;
  });
}

}  // namespace qor::registry_store
