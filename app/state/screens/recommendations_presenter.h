#pragma once

// The lab's list of recommendations for making Zentra behave like a native Linux desktop
// application: a fixed, read-only list, each with what was done and whether it is in the
// product or live in the lab build.

#include <QString>

#include <vector>

namespace zentra {

enum class RecommendationStatus { production, lab };

struct RecommendationRow {
    QString id;  // stable name of the recommendation
    QString title;
    QString detail;
    RecommendationStatus status = RecommendationStatus::lab;
};

struct RecommendationStatusLook {
    QString symbol;      // symbol name for symbolIcon
    bool blue = false;   // brand blue; else the success green
    QString statusLine;
};

namespace Recommendations {

QString panelTitle();  // "Linux-native recommendations"
// Always the same twenty-one rows, in order.
const std::vector<RecommendationRow>& rows();
RecommendationStatusLook look(RecommendationStatus status);

}  // namespace Recommendations

}  // namespace zentra
