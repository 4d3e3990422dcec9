#pragma once

#include <concepts>
#include <memory>
#include <utility>

namespace qor {

/// Shared ownership of one object, which dies with its last handle, through its own (virtual) destructor. Copies of a
/// handle may be made, assigned and released on any thread; assigning a handle to itself or to one that shares its
/// object changes nothing. Handles compare by identity.
template <class Object>
class ObjectHandle {
 public:
  ObjectHandle() = default;
  template <std::convertible_to<std::shared_ptr<Object>> Owner>
  ObjectHandle(Owner object) : m_Object(std::move(object)) {}

  /// Lets go of the present object and takes the given one, if any.
  void Reset(std::shared_ptr<Object> object = nullptr) { m_Object = std::move(object); }
  void Release() { m_Object.reset(); }

  bool IsNull() const { return m_Object == nullptr; }
  bool IsValid() const { return m_Object != nullptr; }
  explicit operator bool() const { return IsValid(); }

  /// The object, or null.
  Object* Get() const { return m_Object.get(); }
  /// The object for reading only, or null.
  const Object* GetConst() const { return m_Object.get(); }
  Object* operator->() const { return m_Object.get(); }
  Object& operator*() const { return *m_Object; }

  /// How many handles share the object.
  int GetUseCount() const { return static_cast<int>(m_Object.use_count()); }

  bool operator==(const ObjectHandle&) const = default;
  /// Whether the handle holds this very object; an empty handle equals only null.
  bool operator==(const Object* object) const { return m_Object.get() == object; }

 private:
  std::shared_ptr<Object> m_Object;
};

}  // namespace qor
