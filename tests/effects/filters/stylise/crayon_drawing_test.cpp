#include "effects/filters/stylise/crayon_drawing.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(CrayonDrawing, IsTheNegativeOfTheEdges) {
  // Columns 0-2 are (R 40, G 10, B 0), columns 3-6 (R 100, G 10, B 200). The Sobel response of the inner pixels next
  // to the step is 4 x 60 = 240 in red, 0 in green and 4 x 200 = 800 -> 255 in blue; every other pixel, the frame
  // included, has none. The negative turns 0 into 255.
  const DIBHandle source =
      MakeImage<Bgr24>(7, 5, [](int x, int) { return x < 3 ? Rgb8(40, 10, 0) : Rgb8(100, 10, 200); });
  const Bgr24 w = Rgb8(255, 255, 255);
  const Bgr24 e = Rgb8(15, 255, 0);
  const Rows<Bgr24> expected = {{w, w, w, w, w, w, w},
                                {w, w, e, e, w, w, w},
                                {w, w, e, e, w, w, w},
                                {w, w, e, e, w, w, w},
                                {w, w, w, w, w, w, w}};
  EXPECT_EQ(RowsOf<Bgr24>(CCrayonDrawing().ApplyWithDefaults(source)), expected);
}

TEST(CrayonDrawing, BothStepsReportAsAWholeTaskAndEitherCancels) {
  ProgressLog log;
  CCrayonDrawingParams watched;
  watched.SetProgress(log.Get(0.5, 1.0));
  ASSERT_TRUE(CCrayonDrawing().Apply(MakeScene(9, 5), watched));
  // The edges report row 0 of 5 and the negative its rows, both as (row, height) whatever the caller's slice.
  ASSERT_GE(log.Calls().size(), 2u);
  EXPECT_EQ(log.Calls().front(), std::make_pair(0, 5));
  for (const auto& [row, total] : log.Calls()) EXPECT_EQ(total, 5);

  for (const int at : {0, 1}) {
    CCrayonDrawingParams cancelled;
    ProgressLog stop(at);
    cancelled.SetProgress(stop.Get());
    EXPECT_FALSE(CCrayonDrawing().Apply(MakeScene(9, 5), cancelled)) << at;
  }
}

TEST(CrayonDrawing, GivesBackTheSourcesFormatEvenWithoutConversion) {
  // Grey 40 in columns 0-2 and 100 in 3-6: the edges, found on a colour copy, are 4 x 60 = 240 in the inner pixels of
  // columns 2 and 3 and come back as grey 240, whose negative is 15; everything else is 0, and its negative 255.
  const DIBHandle source = MakeImage<Grey8>(7, 5, [](int x, int) { return x < 3 ? 40 : 100; });
  CCrayonDrawingParams unconverted;
  unconverted.m_bConvertFormat = false;
  const DIBHandle drawing = CCrayonDrawing().Apply(source, unconverted);
  ASSERT_TRUE(drawing);
  EXPECT_EQ(drawing->GetPixelFormat(), PF_Grey8);
  const std::vector<Grey8> inner = {255, 255, 15, 15, 255, 255, 255};
  const std::vector<Grey8> frame(7, 255);
  EXPECT_EQ(RowsOf<Grey8>(drawing), (Rows<Grey8>{frame, inner, inner, inner, frame}));
}

}  // namespace
}  // namespace qor
