/*
 * Checks the labelling of connected foreground pixels in a mask, along with the table and stack
 * containers. Most tests draw a mask as strings, turn it into integers, hand it over with SetMask,
 * run FindComponents and then compare labels or component records with hand-worked values. The
 * order matters: FindComponents fails until a mask has been accepted. The remaining tests cover
 * refused masks, the trace dump and container growth and ownership.
 */
#include "effects/filters/redeye/connected_components.h"

#include <string>
#include <vector>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Component = CConnectedComponents::Component;
using Map = std::vector<std::string>;

// '#' is foreground; row y of the map is row y of the mask.
std::vector<int> MaskOf(const Map& map) {
  std::vector<int> mask;
  for (const std::string& row : map) {
    // Foreground is written as 7 here and as 1 in other tests; both must count as foreground.
    for (const char c : row) mask.push_back(c == '#' ? 7 : 0);
  }
  return mask;
}

// The labels drawn as the maps are: '.' background, 'A' for component 1 and on.
Map LabelsOf(const CConnectedComponents& components) {
  Map map(components.GetHeight(), std::string(components.GetWidth(), '?'));
  for (int y = 0; y < components.GetHeight(); ++y) {
    for (int x = 0; x < components.GetWidth(); ++x) {
      const int label = components.GetLabel(x, y);
      // A negative label is drawn as '*', so a foreground pixel that was given no component shows
      // up in the comparison.
      map[y][x] = label == 0 ? '.' : label < 0 ? '*' : static_cast<char>('A' + label - 1);
    }
  }
  return map;
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The width comes from the
// first row, so all rows need the same length and the map must not be empty.
void Label(CConnectedComponents& components, const Map& map, bool eightNeighbours) {
  ASSERT_TRUE(components.SetMask(MaskOf(map), static_cast<int>(map[0].size()), static_cast<int>(map.size())));
  ASSERT_TRUE(components.FindComponents(eightNeighbours));
}

TEST(ConnectedComponents, LabelsInScanOrderWithFourOrEightNeighbours) {
  // Pixel (1,1) touches (0,0) only at a corner. With eight neighbours it joins A; with four it
  // becomes D, numbered after the three components that start in row 0, and (6,2) moves from D to
  // E.
  const Map mask = {
      "#..#.##",
      ".#.#...",
      "...##.#",
  };
  struct Case {
    bool EightNeighbours;
    Map Labels;
  };
  for (const Case& c : {Case{true,
                             {
                                 "A..B.CC",
                                 ".A.B...",
                                 "...BB.D",
                             }},
                        Case{false,
                             {
                                 "A..B.CC",
                                 ".D.B...",
                                 "...BB.E",
                             }}}) {
    SCOPED_TRACE(c.EightNeighbours);
    CConnectedComponents components;
    Label(components, mask, c.EightNeighbours);
    EXPECT_EQ(LabelsOf(components), c.Labels);
    EXPECT_EQ(components.GetComponentCount(), c.EightNeighbours ? 4 : 5);
    // The upright one: (3,0) (3,1) (3,2) (4,2), so sums 13 and 5 over 4 pixels.
    const Component* b = components.GetComponent(2);
    ASSERT_NE(b, nullptr);
    // Maxima are inclusive, so the width is 4 - 3 + 1 = 2. The centres are 13 / 4 and 5 / 4, cut
    // to 3 and 1.
    EXPECT_EQ((std::vector{b->Id, b->MinX, b->MaxX, b->MinY, b->MaxY, b->Width, b->Height, b->CenterX, b->CenterY,
                           b->PixelCount}),
              (std::vector{2, 3, 4, 0, 2, 2, 3, 3, 1, 4}));
  }
}

TEST(ConnectedComponents, KeepsBoxesAndTruncatedCentres) {
  CConnectedComponents components;
  Label(components,
        {
            "#....###.",
            "##...###.",
            ".....###.",
        },
        true);
  ASSERT_EQ(components.GetComponentCount(), 2);
  // The L of (0,0), (0,1), (1,1): sums 1 and 2 over 3 pixels.
  const Component& l = *components.GetComponent(1);
  // The centre is 1 / 3 and 2 / 3, both cut to 0; rounding would give a CenterY of 1.
  EXPECT_EQ((std::vector{l.MinX, l.MaxX, l.MinY, l.MaxY, l.Width, l.Height, l.CenterX, l.CenterY, l.PixelCount}),
            (std::vector{0, 1, 0, 1, 2, 2, 0, 0, 3}));
  const Component& block = *components.GetComponent(2);
  EXPECT_EQ((std::vector{block.MinX, block.MaxX, block.MinY, block.MaxY, block.Width, block.Height, block.CenterX,
                         block.CenterY, block.PixelCount}),
            (std::vector{5, 7, 0, 2, 3, 3, 6, 1, 9}));
  // Ids run from 1 to the count, so 0 and count + 1 both give null.
  EXPECT_EQ(components.GetComponent(0), nullptr);
  EXPECT_EQ(components.GetComponent(3), nullptr);
}

TEST(ConnectedComponents, CentresALargeComponentWhosePositionSumsPass31Bits) {
  // 2101 x 1101 pixels: the x sum is 2313201 x 1050, above 2^31.
  const int width = 2101;
  const int height = 1101;
  CConnectedComponents components;
  // Widening the first factor makes the product a std::size_t before it sizes the vector.
  ASSERT_TRUE(components.SetMask(std::vector<int>(std::size_t{width} * height, 1), width, height));
  ASSERT_TRUE(components.FindComponents(false));
  ASSERT_EQ(components.GetComponentCount(), 1);
  const Component& all = *components.GetComponent(1);
  EXPECT_EQ(all.PixelCount, width * height);
  EXPECT_EQ(all.CenterX, 1050);
  EXPECT_EQ(all.CenterY, 550);
}

TEST(ConnectedComponents, RefusesBadMasksAndKeepsWhatItHad) {
  CConnectedComponents components;
  EXPECT_FALSE(components.FindComponents(true));
  EXPECT_EQ(components.GetLabel(0, 0), -1);

  // A mask without foreground is still labelled successfully, with zero components.
  Label(components, {"...", "..."}, true);
  EXPECT_EQ(components.GetComponentCount(), 0);

  Label(components, {".#.", "..."}, true);
  // Six values fit 3 x 2, so the first call fails on its zero width and the second because 3 x 3
  // needs nine.
  const std::vector<int> mask(6, 1);
  EXPECT_FALSE(components.SetMask(mask, 0, 2));
  EXPECT_FALSE(components.SetMask(mask, 3, 3));
  EXPECT_FALSE(components.SetMask({}, 1, 1));
  // The refused calls must leave the earlier labels untouched, not just return false.
  EXPECT_EQ(LabelsOf(components), (Map{".A.", "..."}));
  // Column 3 is one past the end. In row-major storage it would alias (0,1), a background pixel,
  // and give 0 instead of -1.
  EXPECT_EQ(components.GetLabel(3, 0), -1);

  components.Reset();
  EXPECT_EQ(components.GetComponentCount(), 0);
  // Reset drops the mask as well as the components, so labelling fails as on a new object.
  EXPECT_FALSE(components.FindComponents(true));
}

TEST(ConnectedComponents, DumpsTheLastRowFirst) {
  CConnectedComponents components;
  {
    TraceLog log;
    components.Dump();
    EXPECT_EQ(log.Text(), "CConnectedComponents - Error : m_pBits == NULL\n");
  }
  ASSERT_TRUE(components.SetMask(MaskOf({"#..", ".##"}), 3, 2));
  TraceLog unlabelled;
  components.Dump();
  // Foreground that has not been labelled yet is dumped as '*'.
  EXPECT_EQ(unlabelled.Text(), "CConnectedComponents - .**\nCConnectedComponents - *..\n");

  ASSERT_TRUE(components.FindComponents(false));
  TraceLog labelled;
  components.Dump();
  // (0,0) and (1,1) meet only at a corner, so four neighbours keep them as two components.
  EXPECT_EQ(labelled.Text(),
            "CConnectedComponents - .BB\n"
            "CConnectedComponents - A..\n"
            "CConnectedComponents - Component[1]: [0,0]-[0,0] : 1 Pixels]\n"
            "CConnectedComponents - Component[2]: [1,1]-[2,1] : 2 Pixels]\n");
}

TEST(ConnectedComponents, TablesGrowInStepsAndStacksPopTheLastPush) {
  Table<int> table(2);
  table.Add(nullptr);
  EXPECT_EQ(table.GetCount(), 0);
  for (int i = 0; i < 3; ++i) table.Add(std::make_unique<int>(i).release());
  EXPECT_EQ(table.GetCount(), 3);
  // The last index describes the room, not the entries: three entries sit in 66 slots, and 32
  // slots remain after Clear.
  EXPECT_EQ(table.GetLastIndex(), 65);
  EXPECT_EQ(*table.Get(2), 2);
  EXPECT_EQ(table.Get(3), nullptr);
  table.Clear();
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(table.GetLastIndex(), 31);

  int kept = 5;
  {
    // With false the table must leave its entries alone: kept is a local variable, and deleting it
    // would be undefined behaviour.
    Table<int> borrowing(1, false);
    borrowing.Add(&kept);
  }
  EXPECT_EQ(kept, 5);

  Stack<POINT> stack(1);
  stack.Push({1, 2});
  stack.Push({3, 4});
  EXPECT_EQ(stack.Pop(), (POINT{3, 4}));
  EXPECT_EQ(stack.Pop(), (POINT{1, 2}));
  EXPECT_TRUE(stack.IsEmpty());
  // Popping an empty stack gives a zero point and leaves it empty.
  EXPECT_EQ(stack.Pop(), (POINT{0, 0}));
  EXPECT_EQ(stack.GetCount(), 0);
}

}  // namespace
}  // namespace qor
