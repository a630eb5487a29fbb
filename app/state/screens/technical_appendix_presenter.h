#pragma once

// The technical appendix: the method record of the selected screen as five label and value
// rows, the labels written as the record's keys.

#include "core/model/method_file.h"

#include <QString>

#include <vector>

namespace zentra {

struct AppendixRow {
    QString label;
    QString value;
    bool operator==(const AppendixRow&) const = default;
};

struct TechnicalAppendixModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    QString cardTitle;
    QString cardTag;
    std::vector<AppendixRow> rows;
    bool operator==(const TechnicalAppendixModel&) const = default;
};

namespace TechnicalAppendixPresenter {

TechnicalAppendixModel present(const MethodFile& record);

}  // namespace TechnicalAppendixPresenter
}  // namespace zentra
