// Chart derivations (points, fit, bins, boxes), axis ticks and the widgets' placeholders.
#include "app/kit/box_plot_chart.h"
#include "app/kit/chart_axis.h"
#include "app/kit/chart_model.h"
#include "app/kit/histogram_chart.h"
#include "app/kit/scatter_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>

using namespace zentra;

namespace {
// Exercises the chart kit from its pure derivations up to painted widgets. The model tests feed
// small hand-checkable samples through point pairing, line fitting, binning and box building, and
// compare against worked results. The axis test covers step choice and tick labels. The widget
// test then drives one histogram, box plot and scatter chart through successive data sets, so each
// check there depends on the state left by the previous setter, and ends by rendering all three.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(ChartModel, ScatterPointsPairByPositionAndDropNonFinite) {
    const std::vector<double> x{1, 2, 3, kNaN};
    const std::vector<double> y{2, 4, 6, 8, 10};
    // The fourth pair is dropped because its x is NaN, and the fifth y has no x to pair with, so
    // unequal lengths are cut to the shorter one.
    const auto points = ChartModel::scatterPoints(x, y);
    ASSERT_EQ(points, (std::vector<ChartPoint>{{1, 2}, {2, 4}, {3, 6}}));
    const auto fit = ChartModel::leastSquaresLine(points);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->slope, 2.0);
    // Compared with an absolute tolerance because a relative one has no room around an expected
    // zero.
    EXPECT_NEAR(fit->intercept, 0.0, 1e-12);
    EXPECT_EQ(ChartModel::scatterDescription("x", "y", true, points.size()),
              "Scatter plot of y by x with a fitted regression line, 3 points.");
}

TEST(ChartModel, FitMatchesLeastSquaresAndIsAbsentWithoutSpread) {
    // R: coef(lm(c(1,3,2,5,4) ~ c(1,2,3,4,5))) -> intercept 0.6, slope 0.8
    const std::vector<ChartPoint> points{{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}};
    // Both means are 3, the squared x deviations sum to 10 and the cross products to 4 + 0 + 0 + 2
    // + 2 = 8, giving slope 0.8 and intercept 3 - 0.8 * 3 = 0.6.
    const auto fit = ChartModel::leastSquaresLine(points);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->slope, 0.8, 1e-12);
    EXPECT_NEAR(fit->intercept, 0.6, 1e-12);
    // Equal x values would divide by zero. The next two cases have no line either: a constant y,
    // and just two points, even though a line passes through them exactly.
    EXPECT_FALSE(ChartModel::leastSquaresLine(std::vector<ChartPoint>{{2, 1}, {2, 3}, {2, 5}}));
    EXPECT_FALSE(ChartModel::leastSquaresLine(std::vector<ChartPoint>{{1, 4}, {2, 4}, {3, 4}}));
    EXPECT_FALSE(ChartModel::leastSquaresLine(std::vector<ChartPoint>{{1, 4}, {2, 5}}));
}

TEST(ChartModel, HistogramBinsFollowTheSquareRootRuleAndPutTheMaximumLast) {
    const std::vector<double> oneToTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // sqrt(10) is about 3.16, so 3 bins of width (10 - 1) / 3 = 3 with edges 1, 4, 7 and 10. A
    // value on an inner edge belongs to the bin above it, so 4 counts in the second; the maximum
    // has no bin above and joins the last, which makes 3, 3 and 4.
    const auto bins = ChartModel::histogramBins(oneToTen, std::nullopt);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_DOUBLE_EQ(bins[0].lower, 1.0);
    EXPECT_DOUBLE_EQ(bins[0].upper, 4.0);
    EXPECT_DOUBLE_EQ(bins[2].upper, 10.0);
    EXPECT_EQ(bins[0].count, 3);
    EXPECT_EQ(bins[1].count, 3);
    EXPECT_EQ(bins[2].count, 4);
    EXPECT_EQ(ChartModel::histogramDescription(bins), "Histogram of 10 values across 3 bins.");

    const auto explicitBins = ChartModel::histogramBins(std::vector<double>{0, 10}, 4);
    ASSERT_EQ(explicitBins.size(), 4u);
    EXPECT_DOUBLE_EQ(explicitBins[1].lower, 2.5);
    EXPECT_EQ((std::vector<long long>{explicitBins[0].count, explicitBins[1].count, explicitBins[2].count,
                                      explicitBins[3].count}),
              (std::vector<long long>{1, 0, 0, 1}));

    // Automatic counts: n -> round(sqrt(n)), at least 1.
    for (const auto& [n, k] : std::vector<std::pair<int, std::size_t>>{{2, 1}, {3, 2}, {7, 3}, {13, 4}, {31, 6}, {100, 10}}) {
        std::vector<double> values;
        // Distinct values keep the range above zero, without which there would be no bins to
        // count. Sizes 2 and 3 tell rounding from truncating or rounding up: their roots 1.41 and
        // 1.73 must give 1 and 2.
        for (int i = 0; i < n; ++i) values.push_back(i);
        EXPECT_EQ(ChartModel::histogramBins(values, std::nullopt).size(), k) << "n = " << n;
    }
    EXPECT_EQ(ChartModel::histogramDescription(ChartModel::histogramBins(std::vector<double>{1, 2}, std::nullopt)),
              "Histogram of 2 values across 1 bins.");
}

TEST(ChartModel, HistogramWithoutSpreadOrWithABadCountHasNoBins) {
    // Non-finite values are left out before the range is taken, so the infinity does not create a
    // spread and only the equal fours remain.
    EXPECT_TRUE(ChartModel::histogramBins(std::vector<double>{4, 4, 4, kNaN, inf}, std::nullopt).empty());
    EXPECT_TRUE(ChartModel::histogramBins(std::vector<double>{kNaN, -inf}, std::nullopt).empty());
    EXPECT_TRUE(ChartModel::histogramBins(std::vector<double>{}, std::nullopt).empty());
    // A count below one gives no bins; it does not fall back to the automatic rule.
    EXPECT_TRUE(ChartModel::histogramBins(std::vector<double>{1, 2, 3}, -2).empty());
    EXPECT_TRUE(ChartModel::histogramBins(std::vector<double>{1, 2, 3}, 0).empty());
}

TEST(ChartModel, BoxesUseHalvesQuartilesAndTukeyWhiskers) {
    const std::vector<BoxPlotGroup> groups{{"a", {1, 2, 3, 4, 5, 6, 7, 8, 100}},
                                           {"b", {5, 1, 4, 2, 3}},
                                           {"c", {7, kNaN}},
                                           {"d", {}},
                                           {"e", {-40, 60, 60, 10, 11, 12, 13, 14, 15, 16}}};
    // With an odd count the median belongs to neither half: group a has halves 1 to 4 and 6, 7, 8,
    // 100, so quartiles 2.5 and 7.5, fences -5 and 15, and an upper whisker at 8. Groups c and d
    // have fewer than two finite values and get no box.
    const auto boxes = ChartModel::boxPlotBoxes(groups);
    ASSERT_EQ(boxes.size(), 3u);
    // The values beyond the whiskers are kept, once each, for the points and the axis. Group e:
    // Q1 11, Q3 16 by halves, fences 3.5 and 23.5 (R: boxplot.stats(c(-40,60,60,10:16))$out).
    EXPECT_EQ(boxes[0], (BoxPlotBox{"a", 2.5, 5, 7.5, 1, 8, {100}}));
    EXPECT_EQ(boxes[1], (BoxPlotBox{"b", 1.5, 3, 4.5, 1, 5, {}}));
    EXPECT_EQ(boxes[2], (BoxPlotBox{"e", 11, 13.5, 16, 10, 16, {-40, 60}}));
    EXPECT_EQ(ChartModel::boxPlotDescription(1), "Box plot of 1 group showing median, quartiles, and range.");
    EXPECT_EQ(ChartModel::boxPlotDescription(2), "Box plot of 2 groups showing median, quartiles, and range.");
    EXPECT_TRUE(ChartModel::boxPlotBoxes(std::vector<BoxPlotGroup>{{"x", {1}}, {"y", {kNaN, 3}}}).empty());
}

TEST(ChartAxis, TicksAreRoundStepsCoveringTheRange) {
    // A step of 5 widens the range outwards to its multiples 10 and 35, which makes six ticks.
    const AxisScale scale = ChartAxis::niceScale(10.4, 33.9, 6);
    EXPECT_DOUBLE_EQ(scale.step, 5.0);
    EXPECT_DOUBLE_EQ(scale.lower, 10.0);
    EXPECT_DOUBLE_EQ(scale.upper, 35.0);
    EXPECT_EQ(scale.ticks.size(), 6u);
    const AxisScale small = ChartAxis::niceScale(-0.12, 0.31, 6);
    EXPECT_DOUBLE_EQ(small.step, 0.1);
    EXPECT_EQ(ChartAxis::tickLabel(small.ticks.front(), small.step), "-0.2");
    // The step sets the decimals, and a rounding residue just below zero must not be labelled
    // "-0.0".
    EXPECT_EQ(ChartAxis::tickLabel(-1e-17, small.step), "0.0");
    EXPECT_EQ(ChartAxis::tickLabel(2.5, 2.5), "2.5");
    EXPECT_EQ(ChartAxis::tickLabel(1500, 500), "1500");
    const AxisScale counts = ChartAxis::niceScale(0, 10, 5, true);
    EXPECT_DOUBLE_EQ(counts.step, 5.0);  // 2.5 is no whole step; 2 would give more than five ticks
    EXPECT_EQ(ChartAxis::tickLabel(counts.ticks[1], counts.step), "5");
    EXPECT_DOUBLE_EQ(ChartAxis::niceScale(0, 2, 5, true).step, 1.0);
    // A range of zero width is widened on both sides so that the value lies strictly inside the
    // axis.
    const AxisScale flat = ChartAxis::niceScale(3, 3, 5);
    EXPECT_LT(flat.lower, 3.0);
    EXPECT_GT(flat.upper, 3.0);
    const AxisScale bad = ChartAxis::niceScale(kNaN, 1, 5);
    EXPECT_DOUBLE_EQ(bad.lower, 0.0);
}

TEST(ChartWidgets, TooFewValuesShowThePlaceholderAtItsMinimumHeight) {
    HistogramChart histogram;
    histogram.setChartHeight(180);
    histogram.setValues({2, 2, 2});
    EXPECT_EQ(histogram.height(), 120);
    EXPECT_TRUE(histogram.accessibleName().isEmpty());
    // The placeholder's 120 did not overwrite the configured 180, which returns as soon as there
    // are bins.
    histogram.setValues({1, 2, 3, 4});
    EXPECT_EQ(histogram.height(), 180);
    EXPECT_EQ(histogram.accessibleName(), QStringLiteral("Histogram of 4 values across 2 bins."));

    BoxPlotChart box;
    // Groups sharing a name are not merged.
    box.setGroups({{"g", {1, 2, 3}}, {"g", {4, 5}}});
    EXPECT_EQ(box.height(), 220);
    EXPECT_EQ(box.boxes().size(), 2u);
    // Ages of 56 to 86 beyond the whiskers of a young sample: the axis still reaches them.
    box.setGroups({{"age", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 56, 86}}});
    // The quartiles are 22.5 and 28.5, so the upper fence is 37.5 and the whisker stops at 29; a
    // scale built from whiskers alone could miss 56 and 86.
    EXPECT_LE(box.valueScale().lower, 20.0);
    EXPECT_GE(box.valueScale().upper, 86.0);

    ScatterChart scatter;
    scatter.setData({1, 2}, {3, 4}, QStringLiteral("x"), QStringLiteral("y"), true);
    EXPECT_EQ(scatter.height(), 120);
    // Three points are enough to draw, but a constant y has no fit, so the description leaves out
    // the line although it was requested.
    scatter.setData({1, 2, 3}, {3, 3, 3}, QStringLiteral("x"), QStringLiteral("y"), true);
    EXPECT_FALSE(scatter.fit());
    EXPECT_EQ(scatter.accessibleName(), QStringLiteral("Scatter plot of y by x, 3 points."));
    scatter.setData({1, 2, 3}, {1, 4, 2}, QStringLiteral("x"), QStringLiteral("y"), false);
    EXPECT_FALSE(scatter.fit());

    for (QWidget* w : std::initializer_list<QWidget*>{&histogram, &box, &scatter}) {
        w->resize(420, w->height());
        // Grabbing runs the paint code without showing the widget.
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
    }
}
