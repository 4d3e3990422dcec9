#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "image/image_view.h"

namespace qor {

/// A working array of any element type, addressed like an image. Throws std::bad_alloc when memory runs out.
template <class Element>
class Plane {
 public:
  Plane() = default;

  /// The elements are left unset, as the pixels of a new image are.
  Plane(int width, int height)
      : m_Elements(std::make_unique_for_overwrite<Element[]>(static_cast<std::size_t>(width) * height)),
        m_Width(width),
        m_Height(height) {}

  Plane(int width, int height, Element value) : Plane(width, height) { FillPixels(View(), value); }

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

  ImageView<Element> View() { return {m_Elements.get(), m_Width, m_Height, Pitch()}; }
  ImageView<const Element> View() const { return ConstView(); }
  ImageView<const Element> ConstView() const { return {m_Elements.get(), m_Width, m_Height, Pitch()}; }

  std::span<Element> Row(int y) { return View().Row(y); }
  std::span<const Element> Row(int y) const { return View().Row(y); }
  Element& operator()(int x, int y) { return View()(x, y); }
  const Element& operator()(int x, int y) const { return View()(x, y); }

 private:
  std::ptrdiff_t Pitch() const { return m_Width * static_cast<std::ptrdiff_t>(sizeof(Element)); }

  std::unique_ptr<Element[]> m_Elements;
  int m_Width = 0;
  int m_Height = 0;
};

}  // namespace qor
