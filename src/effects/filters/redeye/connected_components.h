// Labelling a two-valued mask into connected components, for the red-eye search.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

/// A growable array of item pointers that frees its items when it owns them. The array grows by GrowBy pointers at a
/// time, so that a long run of additions reallocates rarely. Not copyable.
template <class T>
class Table {
 public:
  using ItemDeleter = void (*)(T* item);

  static constexpr int kDefaultGrowBy = 64;
  /// The length that Clear leaves.
  static constexpr int kClearedLength = 32;

  /// Plain delete of a non-null item.
  static void DeleteItem(T* item) { delete item; }

  /// Room for `initialLength` pointers (at least one), none used.
  explicit Table(int initialLength = kClearedLength, bool ownsItems = true)
      : m_Items(static_cast<std::size_t>(std::max(initialLength, 1))), m_OwnsItems(ownsItems) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { FreeItems(); }

  int GetCount() const { return m_Count; }
  /// The array's length - 1.
  int GetLastIndex() const { return static_cast<int>(m_Items.size()) - 1; }
  int GetGrowBy() const { return m_GrowBy; }
  bool GetOwnsItems() const { return m_OwnsItems; }
  bool IsEmpty() const { return m_Count == 0; }

  /// Item `index`, 0 <= index < count; null outside.
  T* Get(int index) const { return index >= 0 && index < m_Count ? m_Items[index] : nullptr; }
  T* GetLast() const { return Get(m_Count - 1); }

  /// Stores the item after the others; a null item is ignored. An owning table takes it over, and frees it also when
  /// growing fails (std::bad_alloc is then thrown on).
  void Add(T* item) {
    if (!item) return;
    if (m_Count == GetLastIndex() + 1) {
      try {
        m_Items.resize(m_Items.size() + m_GrowBy);
      } catch (...) {
        if (m_OwnsItems) m_DeleteItem(item);
        throw;
      }
    }
    m_Items[m_Count++] = item;
  }

  /// Frees the items when owning them, and leaves the array at its cleared length with no item in use.
  void Clear() {
    FreeItems();
    m_Items.assign(kClearedLength, nullptr);
    m_Count = 0;
    m_GrowBy = kDefaultGrowBy;
  }

 protected:
  /// Forgets the last item and returns it; the caller frees it when the table owns its items.
  T* TakeLast() {
    if (m_Count == 0) return nullptr;
    T* item = m_Items[--m_Count];
    m_Items[m_Count] = nullptr;
    return item;
  }

 private:
  void FreeItems() {
    if (!m_OwnsItems) return;
    for (int i = 0; i < m_Count; ++i) m_DeleteItem(m_Items[i]);
  }

  std::vector<T*> m_Items;
  int m_Count = 0;
  bool m_OwnsItems;
  int m_GrowBy = kDefaultGrowBy;
  ItemDeleter m_DeleteItem = &DeleteItem;
};

/// A Table used last in, first out; every pushed value is a separately allocated copy.
template <class T>
class Stack : public Table<T> {
 public:
  using Table<T>::Table;

  void Push(const T& value) { this->Add(std::make_unique<T>(value).release()); }

  /// The last pushed value, removed (and freed when owned); a value-initialised T when the stack is empty.
  T Pop() {
    T* item = this->TakeLast();
    if (!item) return T{};
    const T value = *item;
    if (this->GetOwnsItems()) Table<T>::DeleteItem(item);
    return value;
  }
};

/// Labels the pixels of a mask into 4- or 8-connected components by a flood fill that keeps its points on an explicit
/// stack (no recursion, so any component size is safe), and keeps each component's box, centre and pixel count.
class CConnectedComponents {
 public:
  struct Component {
    /// From 1, in the order the row-by-row scan meets the components' first pixels.
    int Id = 0;
    /// Inclusive bounds.
    int MinX = 0;
    int MaxX = 0;
    int MinY = 0;
    int MaxY = 0;
    int Width = 0;
    int Height = 0;
    /// The mean position of the member pixels, truncated.
    int CenterX = 0;
    int CenterY = 0;
    int PixelCount = 0;
    /// The sums of the members' x and y while a labelling runs: 64-bit, since they pass 2^31 for large components.
    std::int64_t SumX = 0;
    std::int64_t SumY = 0;
  };

  /// Label values: 0 background, -1 foreground not yet labelled, k > 0 the Id of its component.
  static constexpr int kBackground = 0;
  static constexpr int kUnlabelled = -1;

  CConnectedComponents() = default;
  CConnectedComponents(const CConnectedComponents&) = delete;
  CConnectedComponents& operator=(const CConnectedComponents&) = delete;
  ~CConnectedComponents() = default;

  /// Takes a w x h mask, row by row (index y x w + x), whose non-zero entries are foreground, and forgets the previous
  /// labels and components. False, with everything left as it was, for a mask shorter than w x h, a side below 1, or
  /// more pixels than an int counts; false, with everything forgotten, when memory runs out.
  bool SetMask(std::span<const int> mask, int width, int height);

  /// Labels every foreground pixel. Neighbours are left, right, up and down, and with `eightNeighbours` also the four
  /// diagonals. False when there is no mask, or when memory runs out, which leaves the labels partly done.
  bool FindComponents(bool eightNeighbours);

  /// Forgets the mask, the labels and the components.
  void Reset();

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetComponentCount() const { return m_Components.GetCount(); }
  /// Component `id` (1-based); null outside 1..count.
  const Component* GetComponent(int id) const { return m_Components.Get(id - 1); }
  /// The label at (x, y); -1 outside the mask or without one.
  int GetLabel(int x, int y) const;

  /// Traces the labels, last row first, one character per pixel ('*' unlabelled, '.' background, 'A' for component 1,
  /// 'B' for 2 and on), then one line per component.
  void Dump() const;

  /// The fill step: labels with `id` every unlabelled neighbour of `p` at the given offsets that lies inside the mask,
  /// pushes it, and grows the last component by it. False when there is no component to grow.
  bool VisitNeighbours(POINT p, std::span<const POINT> offsets, int id);

 private:
  void LabelAll(std::span<const POINT> offsets);
  int& LabelAt(int x, int y) { return m_Labels[static_cast<std::size_t>(y) * m_Width + x]; }

  std::vector<int> m_Labels;
  int m_Width = 0;
  int m_Height = 0;
  Table<Component> m_Components{32};
  Stack<POINT> m_Points{32};
};

}  // namespace qor
