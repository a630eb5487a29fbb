// Classifies every column of a generated survey table (200,000 rows x 60 columns at full size,
// run at three sizes so the row scaling shows) with the column classifier, as every import does.
#include <benchmark/benchmark.h>

#include "core/model/variable_classifier.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Column = std::vector<std::string>;

// Sixty columns over twelve templates means each template is classified five times per pass, under
// five different headers.
constexpr int columnCount = 60;
constexpr int templateCount = 12;

// The options must not be empty, since the index is a remainder by their count.
std::string pick(std::mt19937_64& generator, const std::vector<std::string>& options) {
    return options[generator() % options.size()];
}

// Appends instead of "literal" + std::string&&, which trips a false -Wrestrict in GCC 12.
template <typename... Parts>
std::string join(const Parts&... parts) {
    // The fold appends the parts from left to right. Numbers have to be turned into text by the
    // caller first.
    std::string text;
    (text.append(parts), ...);
    return text;
}

// One template column of each shape found in survey exports; the 60 columns reuse them under
// their own headers (the classifier keeps nothing between columns, so reuse changes no work).
Column makeTemplate(int kind, std::int64_t rows) {
    // Each kind has its own fixed seed and the rows are made in order, so a shorter table holds
    // the same cells as the first rows of a longer one.
    std::mt19937_64 generator(static_cast<std::uint64_t>(1000 + kind));
    const std::vector<std::string> words{"calm", "busy", "tired", "keen", "bored", "focused", "curious", "anxious",
                                         "proud", "lost", "ready", "unsure", "happy", "tense", "open", "quiet"};
    const std::vector<std::string> sentences{
        "Die Übungen waren hilfreich, aber die Zeit war zu knapp für alle Fragen.",
        "I liked the café discussions 👍🏽 and would recommend the workshop to colleagues.",
        "Das Feedback kam spät; trotzdem habe ich viel über Statistik gelernt — danke!",
        "Too much reading before each session, otherwise the pacing felt right to me.",
    };
    Column cells;
    cells.reserve(static_cast<size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        // Drawn for every row before the kind is looked at: 0 gives an empty cell and 1 gives
        // "N/A", so each template, identifiers included, has about 1 % of both.
        const auto roll = generator() % 100;
        if (roll < 2) {
            cells.push_back(roll == 0 ? "" : "N/A");
            continue;
        }
        switch (kind) {
            case 0: cells.push_back(std::to_string(1 + generator() % 5)); break;
            case 1: cells.push_back(std::to_string(1 + generator() % 7)); break;
            // The fraction is not padded, so the number of decimals varies: 61 and 7 give "61.7",
            // while 61 and 70 give "61.70".
            case 2: cells.push_back(join(std::to_string(50 + generator() % 50), ".", std::to_string(generator() % 100))); break;
            // Built from the row number rather than a draw, so no two cells repeat; at these sizes
            // the number keeps seven digits.
            case 3: cells.push_back(join("P", std::to_string(1000000 + r))); break;
            case 4: cells.push_back(pick(generator, {"Control", "Treatment A", "Treatment B", "Waitlist"})); break;
            case 5: cells.push_back(join(pick(generator, sentences), " ", pick(generator, words))); break;
            case 6: cells.push_back(join("user", std::to_string(r), "@example.org")); break;
            // Months run from 01 to 09 and days from 10 to 19, so each cell is a real date: 3 and
            // 4 give "2024-03-14".
            case 7: cells.push_back(join("2024-0", std::to_string(1 + generator() % 9), "-1", std::to_string(generator() % 10))); break;
            case 8: cells.push_back(std::to_string(18 + generator() % 60)); break;
            case 9: cells.push_back(std::to_string(generator() % 101)); break;
            // The same two answers in mixed case, one with a trailing space, so the column has
            // four distinct raw spellings.
            case 10: cells.push_back(pick(generator, {"yes", "No", "YES ", "no"})); break;
            default: cells.push_back(join(pick(generator, words), " ", pick(generator, words))); break;
        }
    }
    return cells;
}

// The order follows the cases in makeTemplate: entry k heads the column made by kind k. A new kind
// needs an entry here and a higher templateCount.
const char* const headerStems[templateCount] = {"Q",        "item_",     "weight_",    "Participant ID ",
                                                "Group",    "Reflection", "Email",     "Start Date ",
                                                "Age",      "total_score_", "Consent", "Mood word "};

// Header c belongs to template c % templateCount, so there are fewer templates than headers.
struct Table {
    std::vector<Column> templates;
    std::vector<std::string> headers;
};

const Table& table(std::int64_t rows) {
    static std::map<std::int64_t, Table> cache;
    // An entry with no templates has not been built yet. A std::map keeps its elements in place,
    // so references returned earlier stay valid when another size is added.
    auto& entry = cache[rows];
    if (entry.templates.empty()) {
        for (int k = 0; k < templateCount; ++k) entry.templates.push_back(makeTemplate(k, rows));
        for (int c = 0; c < columnCount; ++c) {
            // Column 13 takes stem 1 and number 1 + 13 / 12 = 2, giving "item_2".
            entry.headers.push_back(join(headerStems[c % templateCount], std::to_string(1 + c / templateCount)));
        }
    }
    return entry;
}

void BM_ClassifyTable(benchmark::State& state) {
    const auto rows = state.range(0);
    // Fetched before the timed loop, so generating the cells is not measured.
    const auto& data = table(rows);
    for (auto _ : state) {
        for (int c = 0; c < columnCount; ++c) {
            auto variable = zentra::VariableClassifier::classify(data.headers[c], data.templates[c % templateCount]);
            benchmark::DoNotOptimize(variable);
        }
    }
    state.SetComplexityN(rows);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["columns"] = columnCount;
    // The value is the cells of one pass, 12,000,000 at 200,000 rows; this flag multiplies it by
    // the iterations and divides by the elapsed time.
    state.counters["cells_per_second"] =
        benchmark::Counter(static_cast<double>(rows) * columnCount, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The three sizes give the linear complexity fit its points; the column count stays fixed so only
// the rows vary.
BENCHMARK(BM_ClassifyTable)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)
    ->Iterations(3);
