// What the preview's rule for identifying columns costs when Present on Tablet opens: a project of
// 5,000 text columns, each judged from its 24 preview cells, once with cells of 80 ordinary words
// and once with cells of one word, in the same run.
//
// - BM_IdentifyingColumnsRule: the rule alone (name, role and the 24 cells of every column), on
//   all 5,000 columns and on the first 50 (whose cells stay in the processor's cache).
// - BM_PacketPreview: the whole packet with its preview, as the window builds it (the cells
//   copied into the packet's rows cost more the longer they are).
//
// Measured 2026-12-16, release build, on a shared 8-core machine under load (load average 10 to
// 14), repetitions interleaved at random (--benchmark_enable_random_interleaving), medians in ms:
//                                        one-word cells   80-word cells
//   the rule                                   19.6-20.6       30.2-31.8
//   the rule on the first 50 columns           0.176-0.183     0.184-0.190
//   the whole packet                               36-41         137-344
//   the whole packet before, one rule spread
//   over the builder (words split per cell)          200       3420-3570
// Names read by their heads (words split, plurals and compounds, words that say whose, a row
// looked for only in names that hold its first two letters), measured 2026-12-16 beside the
// rule before it, both pinned to one core, three rounds of 5 interleaved repetitions, load
// average 5 to 13, medians in ms:
//                                        one-word cells   80-word cells
//   the rule before                            48-83           60-100
//   the rule                                   28-62           43-81
//   the whole packet before                    84-120         150-224
//   the whole packet                           61-111         134-247
// On 5,000 names of ordinary columns that hold the table's words ("street_lighting",
// "number_of_participants", "Geburtsland"), measured once the same way, the two rules cost the
// same (41-93 before, 42-63 now).
// The rule reads every byte of a cell once, 16 at a time, and runs a pattern only on a cell that
// holds an '@', a ':' or digits. With the cells in cache the two cases cost about the same (4%
// apart); what the 80-word cells add at 5,000 columns is reading their 43 MB from memory, so on
// this machine the rule on many-word cells stays above its cost on one-word cells. The packet
// copies each column's cells into its rows right after judging them, so they are read from
// memory once.
#include <benchmark/benchmark.h>

#include "app/review/identifying_columns.h"
#include "app/review/packet_builder.h"
#include "app/state/studio_state.h"
#include "bench/bench_random.h"
#include "core/model/dataset_column.h"
#include "core/model/dataset_grid_editor.h"
#include "core/model/imported_dataset.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zentra;

constexpr int kColumns = 5'000;
constexpr int kRows = 24;

// Free-text answers as a survey's open questions collect them: ordinary words, no digits.
std::string answer(zentra::bench::SplitMixRandom& random, int words) {
    static constexpr std::array<const char*, 24> vocabulary{
        "the",     "course", "was",  "helpful", "but",   "too",     "long",    "and",
        "I",       "would",  "like", "more",    "time",  "for",     "reading", "questions",
        "teacher", "always", "gave", "clear",   "notes", "however", "sessions", "felt"};
    std::string text;
    for (int w = 0; w < words; ++w) {
        if (w > 0) text += ' ';
        text += vocabulary[static_cast<std::size_t>(random.uniform() * vocabulary.size())];
    }
    if (words > 1) text += '.';
    return text;
}

const ImportedDataset& dataset(int words) {
    static std::array<ImportedDataset, 2> built;
    ImportedDataset& data = built[words == 1 ? 0 : 1];
    if (data.headers.empty()) {
        zentra::bench::SplitMixRandom random(20261216);
        std::vector<DatasetColumn> columns(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            data.headers.push_back("comment_" + std::to_string(c + 1));
            for (int r = 0; r < kRows; ++r) columns[static_cast<std::size_t>(c)].append(answer(random, words));
        }
        data.setColumns(std::move(columns));
        DatasetGridEditor::refreshMetadata(data);
    }
    return data;
}

void BM_IdentifyingColumnsRule(benchmark::State& state) {
    const ImportedDataset& data = dataset(static_cast<int>(state.range(0)));
    const int columns = static_cast<int>(state.range(1));
    std::vector<std::string_view> cells(kRows);
    for (auto _ : state) {
        int kept = 0;
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < kRows; ++r) cells[static_cast<std::size_t>(r)] = data.cell(r, c);
            kept += IdentifyingColumns::keptOutOfPreview(data.headers[static_cast<std::size_t>(c)],
                                                         VariableKind::textResponse, cells);
        }
        if (kept != 0) state.SkipWithError("an ordinary answer column was kept out");
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_IdentifyingColumnsRule)
    ->ArgNames({"words", "columns"})
    ->Args({1, kColumns})
    ->Args({80, kColumns})
    ->Args({1, 50})
    ->Args({80, 50})
    ->Unit(benchmark::kMillisecond);

void BM_PacketPreview(benchmark::State& state) {
    StudioState studio;
    studio.replaceWorkingDataset(dataset(static_cast<int>(state.range(0))), false);
    for (auto _ : state) {
        const ReviewBundlePayload packet = ReviewPacketBuilder::build(studio, true);
        if (!packet.previewHeaders || packet.previewHeaders->size() != kColumns)
            state.SkipWithError("the preview left out an ordinary answer column");
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_PacketPreview)->ArgName("words")->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
