// The distance table cache of CImageFilter: the distance of every (x, y) from the origin, up to the source's diagonal.
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "effects/framework/image_filter.h"
#include "platform/rounding.h"

namespace qor {

std::span<const float> CImageFilter::GetDistanceTable(int dy, const Progress& progress, const DIBHandle& source) {
  const DIBHandle from = source ? source : m_Source;
  const std::shared_ptr<const Plane<float>> table =
      m_Caches.DistanceTable.Get(CacheKey(), [&]() -> std::shared_ptr<const Plane<float>> {
        if (!from) return nullptr;
        const double width = from->GetWidth();
        const double height = from->GetHeight();
        const std::int64_t diagonal = Truncate<std::int64_t>(std::sqrt(width * width + height * height));
        if (diagonal >= std::numeric_limits<int>::max()) return nullptr;
        const int n = static_cast<int>(diagonal) + 1;
        try {
          auto distances = std::make_shared<Plane<float>>(n, n);
          for (int y = 0; y < n; ++y) {
            const std::span<float> row = distances->Row(y);
            for (int x = 0; x < n; ++x) row[x] = static_cast<float>(std::sqrt(double(x) * x + double(y) * y));
            if (!progress.Report(y, n)) return nullptr;
          }
          return distances;
        } catch (const std::exception&) {  // Out of memory: the table has n^2 entries.
          return nullptr;
        }
      });
  if (!table || dy < 0 || dy >= table->Height()) return {};
  return table->Row(dy);
}

}  // namespace qor
