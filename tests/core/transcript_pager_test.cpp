/*
 * Tests TranscriptPager. StartFirstPage comes first; then each AppendEcho, AppendBlank or
 * AppendHeader call returns a step whose scrollUp and newPage flags tell the view what to do. The
 * pager counts lines per page and opens a new page only on an echo that follows 400 lines.
 * ScrollToEndValue maps a scroll maximum to the scroll position that shows the page's end.
 */
#include "core/transcript_pager.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TranscriptPager, FirstPageScrollsFromItsTwentyFourthLine) {
  TranscriptPager p;
  p.StartFirstPage();
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(p.AppendEcho().scrollUp, i >= 24) << i;
  // After 30 lines the scroll maximum is 30, and the end position is 30 - 23 = 7, the same as the
  // {30, 7} case in the ScrollToEnd table.
  EXPECT_EQ(TranscriptPager::ScrollToEndValue(p.ScrollMaximum()), 7);
}

TEST(TranscriptPager, PagesEvery400EchoLinesAndLaterPagesScrollFrom27) {
  TranscriptPager p;
  p.StartFirstPage();
  for (int i = 1; i <= 400; ++i) ASSERT_FALSE(p.AppendEcho().newPage) << i;
  EXPECT_EQ(p.ScrollMaximum(), 0);  // at the 400th line of a page
  auto step = p.AppendEcho();
  EXPECT_TRUE(step.newPage);
  EXPECT_EQ(p.PageNumber, 2);
  EXPECT_EQ(p.HeaderAllowance, 3);
  for (int pos = 2; pos <= 30; ++pos) EXPECT_EQ(p.AppendEcho().scrollUp, pos >= 27) << pos;
  for (int i = 431; i <= 800; ++i) ASSERT_FALSE(p.AppendEcho().newPage) << i;
  EXPECT_TRUE(p.AppendEcho().newPage);  // line 801
}

TEST(TranscriptPager, RotationLinesNeverStartAPage) {
  TranscriptPager p;
  p.StartFirstPage();
  for (int i = 1; i <= 399; ++i) p.AppendEcho();
  EXPECT_FALSE(p.AppendBlank().newPage);   // 400
  EXPECT_FALSE(p.AppendHeader().newPage);  // 401: still drawn on the old page
  EXPECT_TRUE(p.AppendEcho().newPage);     // 402: the echo starts the new page
}

TEST(TranscriptPager, ScrollToEnd) {
  // Up to a maximum of 23 the whole page fits and the value is 0; from 24 on it is max - 23, e.g.
  // 399 gives 376.
  const std::pair<int, int> cases[] = {{0, 0}, {10, 0}, {23, 0}, {24, 1}, {30, 7}, {399, 376}};
  for (auto [max, value] : cases) EXPECT_EQ(TranscriptPager::ScrollToEndValue(max), value) << max;
}

}  // namespace
}  // namespace korvane
