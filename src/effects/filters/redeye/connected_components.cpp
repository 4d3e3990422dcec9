/*
 * Labels a mask's foreground in place: m_Labels holds the mask and the fill's visited marks at
 * once. SetMask must come first; FindComponents then scans row by row, starts a component at each
 * pixel still unlabelled and fills it completely before scanning on, and at the end derives
 * centres and sizes from the gathered sums and bounds. Labelling again needs a new SetMask, since
 * a finished run uses up the unlabelled marks.
 */
#include "effects/filters/redeye/connected_components.h"

#include <climits>
#include <new>
#include <string>

#include "platform/trace.h"

namespace qor {
namespace {

// The four sides first, then the diagonals: a 4-connected fill uses the first four.
constexpr POINT kNeighbourOffsets[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

}  // namespace

bool CConnectedComponents::SetMask(std::span<const int> mask, int width, int height) {
  if (width < 1 || height < 1) return false;
  // The product is taken in 64 bits: 65536 x 65536 would overflow an int before the comparison
  // could refuse it.
  const std::int64_t count = std::int64_t{width} * height;
  if (count > INT_MAX || std::ssize(mask) < count) return false;
  // Reset comes after the checks so that a refused mask leaves the former labels, and before the
  // allocation so that a failed one leaves sizes of 0.
  Reset();
  try {
    m_Labels.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 0; i < m_Labels.size(); ++i) m_Labels[i] = mask[i] != 0 ? kUnlabelled : kBackground;
  m_Width = width;
  m_Height = height;
  return true;
}

bool CConnectedComponents::FindComponents(bool eightNeighbours) {
  if (m_Labels.empty() || m_Width < 1 || m_Height < 1) return false;
  const std::span<const POINT> offsets = std::span(kNeighbourOffsets).first(eightNeighbours ? 8 : 4);
  try {
    LabelAll(offsets);
  } catch (const std::bad_alloc&) {
    // Points left on the stack would otherwise be popped by the next fill as if they were its own.
    m_Points.Clear();
    return false;
  }
  for (int i = 0; i < GetComponentCount(); ++i) {
    Component& component = *m_Components.Get(i);
    // PixelCount starts at 1, so the division is defined; members at x = 3, 4 and 6 give 13 / 3 =
    // 4.
    component.CenterX = static_cast<int>(component.SumX / component.PixelCount);
    component.CenterY = static_cast<int>(component.SumY / component.PixelCount);
    component.Width = component.MaxX - component.MinX + 1;
    component.Height = component.MaxY - component.MinY + 1;
  }
  return true;
}

void CConnectedComponents::LabelAll(std::span<const POINT> offsets) {
  for (int y = 0; y < m_Height; ++y) {
    for (int x = 0; x < m_Width; ++x) {
      if (LabelAt(x, y) != kUnlabelled) continue;
      // Ids follow the table order, which lets GetComponent find component id at index id - 1.
      const int id = GetComponentCount() + 1;
      m_Components.Add(std::make_unique<Component>(Component{.Id = id,
                                                             .MinX = x,
                                                             .MaxX = x,
                                                             .MinY = y,
                                                             .MaxY = y,
                                                             .Width = 1,
                                                             .Height = 1,
                                                             .PixelCount = 1,
                                                             .SumX = x,
                                                             .SumY = y})
                           .release());
      // The seed is already in PixelCount and the sums, so it must carry its label before the fill
      // could meet it again as a neighbour.
      LabelAt(x, y) = id;
      VisitNeighbours({x, y}, offsets, id);
      while (!m_Points.IsEmpty()) {
        const POINT q = m_Points.Pop();
        VisitNeighbours(q, offsets, LabelAt(q.x, q.y));
      }
    }
  }
}

bool CConnectedComponents::VisitNeighbours(POINT p, std::span<const POINT> offsets, int id) {
  // Growing the last component is right because LabelAll empties the stack before it adds another
  // one.
  Component* component = m_Components.GetLast();
  if (!component) return false;
  for (const POINT& offset : offsets) {
    const int x = p.x + offset.x;
    const int y = p.y + offset.y;
    if (x < 0 || x >= m_Width || y < 0 || y >= m_Height || LabelAt(x, y) != kUnlabelled) continue;
    // Labelling on the push, not on the pop, lets a pixel enter the stack and the sums once at
    // most, however many neighbours reach it.
    LabelAt(x, y) = id;
    m_Points.Push({x, y});
    ++component->PixelCount;
    component->MinX = std::min(component->MinX, x);
    component->MaxX = std::max(component->MaxX, x);
    component->MinY = std::min(component->MinY, y);
    component->MaxY = std::max(component->MaxY, y);
    component->SumX += x;
    component->SumY += y;
  }
  return true;
}

void CConnectedComponents::Reset() {
  m_Components.Clear();
  m_Points.Clear();
  m_Labels = {};
  m_Width = 0;
  m_Height = 0;
}

int CConnectedComponents::GetLabel(int x, int y) const {
  if (x < 0 || x >= m_Width || y < 0 || y >= m_Height) return kUnlabelled;
  return m_Labels[static_cast<std::size_t>(y) * m_Width + x];
}

void CConnectedComponents::Dump() const {
  if (m_Labels.empty()) {
    DebugTrace("CConnectedComponents - Error : m_pBits == NULL\n");
    return;
  }
  std::string line(static_cast<std::size_t>(m_Width), ' ');
  for (int y = m_Height - 1; y >= 0; --y) {
    for (int x = 0; x < m_Width; ++x) {
      const int label = GetLabel(x, y);
      line[x] = label == kUnlabelled   ? '*'
                : label == kBackground ? '.'
                                       : static_cast<char>((64 + std::int64_t{label}) % 256);
    }
    DebugTrace("CConnectedComponents - %s\n", line.c_str());
  }
  for (int i = 1; i <= GetComponentCount(); ++i) {
    const Component& c = *GetComponent(i);
    DebugTrace("CConnectedComponents - Component[%d]: [%d,%d]-[%d,%d] : %d Pixels]\n", c.Id, c.MinX, c.MinY, c.MaxX,
               c.MaxY, c.PixelCount);
  }
}

}  // namespace qor
