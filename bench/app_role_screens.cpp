// The instrument map, variable types guide, data quality screen and demographics card over a
// 100,000-row × 50-column survey (40 five-point items, gender, education, site, age and six
// scores) on the offscreen platform. Each screen is built and painted once; then one iteration
// is one change in the window's state that the screen follows (a role changed back and forth,
// or the demographics grouping switched) and the repaint that shows it.
//
// The data set gets its variable records and classification as an import works them out; the
// "variables" counter is how many variables the screen lists (50, or the 43 categorical ones the
// demographics card offers), and a role flip that finds no variable stops the benchmark with an
// error instead of timing a change that changes nothing.
//
// Measured 2026-12-14, release preset, offscreen, on a shared 8-core machine (load average 8-11
// during the runs), ms per iteration, the range of three runs:
//                                  adopted without variables    adopted as an import does
//   instrument map                             9                        215-403
//   variable types guide                       9.5                       36-76
//   data quality                              10                        164-232
//   missingness by group (choice)            101                         54-99
//   demographics card                          7                         41-61
// Without the variable records every screen showed its empty state and the role flip found no
// variable, so the first figures are the repaint of empty screens. Since the data quality screen
// keeps the cards, flags and rows whose content did not change, its iteration is 63 ms (30 ms of
// CPU; one run, with the test suite running beside it). On the instrument map most of an iteration
// (130-170 ms) is spent inside the role change itself: the screen rebuilds its whole page, all 50
// rows of controls included, in the data set's change signal; the variable types guide's role
// change costs about 11 ms, most of it the window state's own follow-up.
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/screens/data_quality/data_quality_view.h"
#include "app/screens/descriptives/demographics_card.h"
#include "app/screens/instrument_map/instrument_map_view.h"
#include "app/screens/variable_types/variable_types_view.h"
#include "app/state/studio_state.h"
#include "core/model/dataset_grid_editor.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace zentra;

constexpr int kRows = 100000;

StudioState& surveyState() {
    static StudioState* state = [] {
        auto* s = new StudioState();
        ImportedDataset data;
        data.name = "Survey";
        std::vector<DatasetColumn> columns;
        std::uint64_t seed = 88172645463325252ull;
        auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        auto column = [&](std::string header, auto cell) {
            data.headers.push_back(std::move(header));
            DatasetColumn values;
            for (int r = 0; r < kRows; ++r) values.append(cell(r));
            columns.push_back(std::move(values));
        };
        for (int item = 1; item <= 40; ++item) {
            column(std::string("Q").append(std::to_string(item)), [&](int) {
                const auto draw = next();
                return draw % 33 == 0 ? std::string() : std::to_string(1 + draw % 5);
            });
        }
        column("gender", [&](int) { return next() % 3 == 0 ? std::string("male") : std::string("female"); });
        column("education", [&](int) {
            const auto draw = next() % 12;
            return draw > 9 ? std::string() : std::to_string(1 + draw % 5);
        });
        column("site", [&](int) { return std::string("site ").append(std::to_string(1 + next() % 8)); });
        column("age", [&](int) { return std::to_string(18 + next() % 60); });
        for (int score = 1; score <= 6; ++score) {
            column(std::string("score").append(std::to_string(score)),
                   [&](int) { return std::to_string(static_cast<double>(next() % 10000) / 100.0); });
        }
        data.setColumns(std::move(columns));
        // The variables and their classification, as an import works them out: without them the
        // screens have nothing to show and a role change finds no variable to change.
        DatasetGridEditor::refreshMetadata(data);
        s->adoptDataset(std::move(data), QStringLiteral("Imported survey"), StudioScreen::instrumentMap, false);
        return s;
    }();
    return *state;
}

// Switches age between two roles: every screen that reads roles follows. False when there is no
// such variable (the data set was adopted without its variable records), so nothing changed.
bool flipRole(StudioState& state, bool& toggle) {
    Uuid age;
    bool found = false;
    for (const auto& v : state.dataset().variables) {
        if (v.name == "age") {
            age = v.id;
            found = true;
        }
    }
    if (!found) return false;
    state.assignVariable(age, toggle ? VariableKind::outcome : VariableKind::grouping);
    toggle = !toggle;
    return true;
}

// How many variables the screen lists: the proof that it draws the data set, not an empty state.
std::size_t variablesShown(const InstrumentMapView& view) { return view.model().rows.size(); }
std::size_t variablesShown(const VariableTypesView& view) {
    std::size_t total = 0;
    for (const auto count : view.model().counts) total += static_cast<std::size_t>(count);
    return total;
}

template <class View>
void refreshAfterRoleChange(benchmark::State& bench) {
    StudioState& state = surveyState();
    View view(state);
    view.resize(1320, 860);
    view.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(view.grab());
    bool toggle = false;
    for (auto _ : bench) {
        if (!flipRole(state, toggle)) {
            bench.SkipWithError("no variable named age: the role flip would change nothing");
            break;
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    bench.counters["variables"] = static_cast<double>(variablesShown(view));
}

void BM_InstrumentMapRefresh(benchmark::State& bench) { refreshAfterRoleChange<InstrumentMapView>(bench); }
BENCHMARK(BM_InstrumentMapRefresh)->Unit(benchmark::kMillisecond);

void BM_VariableTypesRefresh(benchmark::State& bench) { refreshAfterRoleChange<VariableTypesView>(bench); }
BENCHMARK(BM_VariableTypesRefresh)->Unit(benchmark::kMillisecond);

void BM_DataQualityRefresh(benchmark::State& bench) {
    StudioState& state = surveyState();
    DataQualityView view(state);
    view.resize(1320, 860);
    view.show();
    // Both cards hold a result, as after a user's choices: their tables are redrawn too.
    view.missingnessCard()->chooseGroup(QStringLiteral("gender"));
    view.compositionCard()->chooseVariable(QStringLiteral("site"));
    QApplication::processEvents();
    benchmark::DoNotOptimize(view.grab());
    bool toggle = false;
    for (auto _ : bench) {
        if (!flipRole(state, toggle)) {
            bench.SkipWithError("no variable named age: the role flip would change nothing");
            break;
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    bench.counters["variables"] = static_cast<double>(view.model().bars.size());
}
BENCHMARK(BM_DataQualityRefresh)->Unit(benchmark::kMillisecond);

// The one-time costs behind the data quality cards' choices, for scale (not redraws).
void BM_MissingnessByGroupChoice(benchmark::State& bench) {
    StudioState& state = surveyState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(MissingnessByGroupPresenter::compute(state.dataset(), QStringLiteral("gender")));
    }
}
BENCHMARK(BM_MissingnessByGroupChoice)->Unit(benchmark::kMillisecond);

void BM_DemographicsCardRefresh(benchmark::State& bench) {
    StudioState& state = surveyState();
    state.demoVars.set({QStringLiteral("gender"), QStringLiteral("education"), QStringLiteral("site")});
    DemographicsCard card(state);
    card.resize(1000, 400);
    card.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(card.grab());
    bool byGender = false;
    for (auto _ : bench) {
        state.demoGroup.set(byGender ? QStringLiteral("gender") : QStringLiteral("site"));
        byGender = !byGender;
        QApplication::processEvents();
        benchmark::DoNotOptimize(card.grab());
    }
    // The categorical variables offered, and whether a table was drawn.
    bench.counters["variables"] = static_cast<double>(card.model().choices.size());
    bench.counters["table"] = card.model().item ? 1 : 0;
}
BENCHMARK(BM_DemographicsCardRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setPalette(zentra::Palette::widgetPalette(zentra::Appearance::light));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
