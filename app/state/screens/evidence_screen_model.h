#pragma once

// The drawable description of an evidence screen (reliability, categorical tests, group
// patterns, the nonparametric family): a header and a column of cards, each card a list of
// blocks in order. Presenters fill it from the window's state without any widget; one view draws
// any of them. Tints are named, not coloured, so this stays free of the palette.

#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "core/compare/bayes_factors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zentra {

// A table of finished cell texts. Without column widths the first column is 170 points and the
// others share the rest equally (right-aligned); with widths every column has its own width, the
// headers show in capitals and the table scrolls sideways when the card is narrower.
struct EvidenceTable {
    QString title;
    QStringList headers;
    QList<QStringList> rows;
    std::vector<int> widths;
    // Row label cells drawn bold (the "Total" rows); by row index.
    std::vector<bool> boldRows;
    bool operator==(const EvidenceTable&) const = default;
};

// Rows without a header, each ending with a hairline: fixed-width cells on one line, then at
// most one free cell (width 0) that takes the remaining width and wraps.
struct EvidenceRuledRows {
    enum class Tone { primary, secondary, orange };
    struct Cell {
        QString text;
        int width = 0;  // points; 0 for the free, wrapping cell
        bool semibold = false;
        Tone tone = Tone::primary;
        bool operator==(const Cell&) const = default;
    };
    std::vector<std::vector<Cell>> rows;
    bool operator==(const EvidenceRuledRows&) const = default;
};

struct EvidenceTiles {
    std::vector<TileText> tiles;
    int maxColumns = 4;
    bool operator==(const EvidenceTiles&) const = default;
};

// The empty state of a card, with at most one navigation button.
struct EvidenceEmpty {
    QString symbol;
    QString title;
    QString detail;
    QString buttonLabel;   // none when empty
    QString buttonSymbol;
    QString targetScreen;  // raw value of the screen the button opens
    bool prominent = false;
    bool operator==(const EvidenceEmpty&) const = default;
};

// A plain line of text in the secondary colour.
struct EvidenceNote {
    QString text;
    bool operator==(const EvidenceNote&) const = default;
};

// Label/value rows stacked without spacing.
struct EvidenceValueRows {
    std::vector<std::pair<QString, QString>> rows;
    bool operator==(const EvidenceValueRows&) const = default;
};

// Status capsules in one row, then an optional secondary note on the right.
struct EvidencePills {
    struct Pill {
        QString text;
        LineTint tint = LineTint::brand;
        QString symbol;
        bool operator==(const Pill&) const = default;
    };
    std::vector<Pill> pills;
    QString note;
    bool operator==(const EvidencePills&) const = default;
};

// Box plots of named groups of values.
struct EvidenceBoxPlot {
    QString caption;
    std::vector<std::pair<QString, std::vector<double>>> groups;
    bool operator==(const EvidenceBoxPlot&) const = default;
};

// The test chooser of a family screen: the titles in order and the current one.
struct EvidenceChooser {
    QStringList options;
    int current = 0;
    QString note;
    bool operator==(const EvidenceChooser&) const = default;
};

// Captioned pop-up pickers side by side; a pick reports the picker's key and the chosen option.
struct EvidencePickers {
    struct Picker {
        QString caption;
        QString key;
        QStringList options;
        QString current;  // not among the options: no selection shown
        bool operator==(const Picker&) const = default;
    };
    std::vector<Picker> pickers;
    bool operator==(const EvidencePickers&) const = default;
};

// A Bayes factor and the words its line reads it with (drawn by the kit's Bayes-factor line).
struct EvidenceBayesFactor {
    BayesFactors::Result result;
    QString alternative;
    QString null;
    QString priorNote;
    bool operator==(const EvidenceBayesFactor&) const = default;
};

using EvidenceBlock = std::variant<EvidenceTiles, LineText, EvidenceTable, EvidenceEmpty, EvidenceNote,
                                   EvidenceValueRows, EvidencePills, EvidenceBoxPlot, EvidenceChooser, EvidencePickers,
                                   EvidenceBayesFactor, EvidenceRuledRows>;

struct EvidenceCard {
    QString title;
    std::optional<QString> tag;
    std::vector<EvidenceBlock> blocks;
    // The finding its action bar stages; none for cards that show no computed result (empty,
    // blocked and warning cards never offer "Add to report").
    std::optional<ReportItem> item;
    bool operator==(const EvidenceCard&) const = default;
};

struct EvidenceScreenModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    // Tiles drawn between the header and the first card (none when empty).
    std::optional<EvidenceTiles> headTiles;
    std::vector<EvidenceCard> cards;
    bool operator==(const EvidenceScreenModel&) const = default;

    // The first card with that title, or null.
    const EvidenceCard* card(const QString& cardTitle) const {
        for (const auto& c : cards)
            if (c.title == cardTitle) return &c;
        return nullptr;
    }
};

}  // namespace zentra
