/*
 * Lays out a structural equation model as a flat list of drawing steps, with residual circles and
 * observed boxes on the left, latent ellipses to their right, and regressions and covariances in
 * vertical lanes beyond. The parsed terms are grouped first, then a plan fixes each node's height,
 * each link's lane and the points where links leave their nodes. The layout turns that plan into
 * shapes, lines and labels. The width functions use the same plan, so the reserved room matches
 * what is drawn. Labels show standardized estimates when fitted parameters are passed in, and
 * symbols or nothing otherwise.
 */
#include "app/state/screens/sem_diagram_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace zentra::SemDiagram {

namespace {

// Centre of the first row; later rows and the stacked latent variables are measured from it.
constexpr double semFirstRowY = 39;
constexpr double semMinimumMargin = 8;

bool semContains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Keeps the order of first appearance, which a set would lose. That order decides the rows of the
// diagram from top to bottom.
void semAppendOnce(std::vector<std::string>& list, const std::string& name) {
    if (!semContains(list, name)) list.push_back(name);
}

QString semTwoDecimals(double value) { return QString::number(value, 'f', 2); }

QString semName(const std::string& text) { return QString::fromStdString(text); }

// The model's terms sorted by kind. Each group pairs a latent variable with its indicators, and a
// vector of pairs is used so that groups stay in the order they were typed.
struct SemGroups {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::vector<std::pair<std::string, std::string>> regressions;  // (outcome, predictor)
    std::vector<std::pair<std::string, std::string>> covariances;
};

SemGroups semGroupsOf(const SEMParsedSpec& spec) {
    SemGroups g;
    for (const SEMSyntaxTerm& term : spec.terms) {
        switch (term.op) {
        case SEMSyntaxOperator::measurement: {
            // A latent variable may be measured over several terms, so its group is looked up
            // before a new one is added. A repeated indicator is kept once.
            auto it = std::find_if(g.groups.begin(), g.groups.end(), [&](const auto& e) { return e.first == term.lhs; });
            if (it == g.groups.end()) {
                g.groups.push_back({term.lhs, {}});
                it = std::prev(g.groups.end());
            }
            semAppendOnce(it->second, term.rhs);
            break;
        }
        case SEMSyntaxOperator::regression: g.regressions.emplace_back(term.lhs, term.rhs); break;
        case SEMSyntaxOperator::covariance:
            // A term with the same name on both sides is a variance, not a link between two nodes,
            // so it is left out here.
            if (term.lhs != term.rhs) g.covariances.emplace_back(term.lhs, term.rhs);
            break;
        }
    }
    return g;
}

std::optional<double> semStandardizedLoading(const std::optional<std::vector<SemDiagramParameter>>& result,
                                             const std::string& name) {
    if (!result) return std::nullopt;
    for (const SemDiagramParameter& p : *result) {
        if (p.op == "=~" && p.rhs == name) return p.standardized;
    }
    return std::nullopt;
}

SemDiagramStep semTextStep(QPointF at, const QString& text, SemDiagramStep::Font font) {
    SemDiagramStep step;
    step.kind = SemDiagramStep::Kind::text;
    step.from = at;
    step.text = text;
    step.font = font;
    return step;
}

SemDiagramStep semLineStep(QPointF from, QPointF to, double width, bool arrow) {
    SemDiagramStep step;
    step.kind = SemDiagramStep::Kind::line;
    step.from = from;
    step.to = to;
    step.lineWidth = width;
    step.arrow = arrow;
    return step;
}

SemDiagramStep semShapeStep(SemDiagramStep::Kind kind, QRectF rect, double width) {
    SemDiagramStep step;
    step.kind = kind;
    step.rect = rect;
    step.lineWidth = width;
    return step;
}

}  // namespace

// Copies just the fields the diagram reads, so the layout functions need no complete fit result.
std::vector<SemDiagramParameter> parametersOf(const SEMResult& result) {
    std::vector<SemDiagramParameter> out;
    out.reserve(result.parameters.size());
    for (const SEMParameter& p : result.parameters) out.push_back({p.lhs, p.op, p.rhs, p.standardized});
    return out;
}

// Gives the rows from top to bottom: indicators first, group by group, then variables that appear
// only in regressions. With f measured by x1 and x2, and y regressed on f and z, the order is x1,
// x2, y, z. The latent f is filtered out of the regression part because it has an ellipse.
std::vector<std::string> observedOrder(const SEMParsedSpec& spec) {
    const SemGroups g = semGroupsOf(spec);
    std::vector<std::string> order;
    for (const auto& [latent, indicators] : g.groups) {
        for (const std::string& name : indicators) semAppendOnce(order, name);
    }
    for (const auto& [outcome, predictor] : g.regressions) {
        for (const std::string& name : {outcome, predictor}) {
            if (!semContains(spec.latentVariables, name)) semAppendOnce(order, name);
        }
    }
    return order;
}

// The taller of the two columns decides, with a minimum of two rows, so a very small or empty
// model still gets a usable height.
double height(const SEMParsedSpec& spec) {
    const auto rows = std::max<std::size_t>({observedOrder(spec).size(), spec.latentVariables.size(), 2});
    return static_cast<double>(rows) * rowPitch + 40;
}

// Shows λ as a placeholder before a fit, and also when the fit has no such loading or no finite
// standardized value for it. An estimate of 0.812 shows as "0.81".
QString loadingLabel(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& latent,
                     const std::string& indicator) {
    const QString lambda = QStringLiteral("λ");
    if (!result) return lambda;
    for (const SemDiagramParameter& p : *result) {
        if (p.op != "=~" || p.lhs != latent || p.rhs != indicator) continue;
        if (!p.standardized || !std::isfinite(*p.standardized)) return lambda;
        return semTwoDecimals(*p.standardized);
    }
    return lambda;
}

// Prefers the fitted standardized residual variance, the "~~" row with the name on both sides.
// Failing that, it derives one from the loading. Without a fit or a usable loading there is no
// label, and the circle stays empty.
std::optional<QString> residualLabel(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& name) {
    if (!result) return std::nullopt;
    for (const SemDiagramParameter& p : *result) {
        if (p.op != "~~" || p.lhs != name || p.rhs != name) continue;
        if (p.standardized && std::isfinite(*p.standardized)) return semTwoDecimals(*p.standardized);
        // The matching row has no usable value, so the search ends and the loading below is tried
        // instead.
        break;
    }
    const std::optional<double> lambda = semStandardizedLoading(result, name);
    if (!lambda || !std::isfinite(*lambda)) return std::nullopt;
    // For a standardized indicator the part not explained by its factor is 1 - λ²: a loading of
    // 0.80 leaves 0.36. A loading beyond 1 in size would give a negative variance, so the result
    // is held at 0.
    return semTwoDecimals(std::max(0.0, 1 - *lambda * *lambda));
}

// Returns the tip and the two barb ends. Each barb runs back from the tip by the arrow length,
// turned by the half angle to either side of the line's direction. `from` supplies only that
// direction, so its distance from the tip does not matter.
QList<QPointF> arrowhead(QPointF tip, QPointF from) {
    const double theta = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    return {tip, tip - arrowLength * QPointF(std::cos(theta - arrowHalfAngle), std::sin(theta - arrowHalfAngle)),
            tip - arrowLength * QPointF(std::cos(theta + arrowHalfAngle), std::sin(theta + arrowHalfAngle))};
}

// True for an observed variable that predicts something and is itself neither an indicator nor an
// outcome. In "y on z" this holds for z and not for y. Any disqualifying term settles the answer
// at once, but a true result needs the whole list, since a later term may still make the name an
// outcome.
bool isExogenousObserved(const SEMParsedSpec& spec, const std::string& name) {
    if (semContains(spec.latentVariables, name)) return false;
    bool predictor = false;
    for (const SEMSyntaxTerm& term : spec.terms) {
        if (term.op == SEMSyntaxOperator::measurement && term.rhs == name) return false;
        if (term.op == SEMSyntaxOperator::regression) {
            if (term.lhs == name) return false;
            if (term.rhs == name) predictor = true;
        }
    }
    return predictor;
}

namespace {

constexpr double semLaneGap = 28;      // from the column's right edge to the first lane
constexpr double semLanePitch = 38;    // between lanes: a label on one lane clears the next
constexpr double semLaneLabelRoom = 24;
// Half of the 132 by 60 ellipse that layout() draws. Link ends are computed from these two values,
// so they must change together with that rectangle or the links will miss the outline.
constexpr double semEllipseHalfWidth = 66;
constexpr double semEllipseHalfHeight = 30;

// One regression or covariance drawn on the right: `a` is the predictor of a regression.
struct SemLink {
    // For a covariance the order of the two ends carries no meaning.
    std::string a;
    std::string b;
    bool regression = false;
    std::optional<QString> label;
    double ya = 0, yb = 0;  // the two nodes' centres
    int lane = 0;
    double portA = 0, portB = 0;  // vertical offsets of the two ends
};

// What the diagram places, shared by the layout and its width.
struct SemPlan {
    SemGroups g;
    std::vector<std::string> observed;
    std::map<std::string, double> rowY;
    std::map<std::string, double> latentY;
    std::vector<SemLink> links;
    int lanes = 0;
    bool hasLatentColumn = false;
};

// Finds the standardized value for one pair. A covariance is symmetric and may be stored either
// way round, so its caller allows both orders; a regression has a direction and must match
// exactly.
std::optional<double> semParameter(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& op,
                                   const std::string& lhs, const std::string& rhs, bool eitherOrder) {
    if (!result) return std::nullopt;
    for (const SemDiagramParameter& p : *result) {
        if (p.op != op) continue;
        if ((p.lhs == lhs && p.rhs == rhs) || (eitherOrder && p.lhs == rhs && p.rhs == lhs)) return p.standardized;
    }
    return std::nullopt;
}

std::optional<QString> semEstimateLabel(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return semTwoDecimals(*value);
}

// Works in stages that depend on one another: node heights, then links, then lanes, then ports.
// Lanes need the heights of both ends, and ports need the lanes, so the order cannot be changed.
SemPlan semPlan(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result) {
    SemPlan plan;
    plan.g = semGroupsOf(spec);
    plan.observed = observedOrder(spec);
    for (std::size_t i = 0; i < plan.observed.size(); ++i)
        plan.rowY[plan.observed[i]] = rowPitch * static_cast<double>(i) + semFirstRowY;
    double next = semFirstRowY;
    for (const auto& [latent, indicators] : plan.g.groups) {
        double sum = 0;
        int count = 0;
        for (const std::string& name : indicators) {
            if (const auto it = plan.rowY.find(name); it != plan.rowY.end()) {
                sum += it->second;
                ++count;
            }
        }
        // A latent variable sits level with the mean height of its indicators, which keeps its
        // loading lines spread evenly around it. Indicators at 39 and 89 would put it at 64.
        const double y = count > 0 ? sum / count : next;
        plan.latentY[latent] = y;
        next = y + rowPitch;
    }
    // Latent variables without indicators of their own have no rows to average, so they are
    // stacked one row pitch apart below the last one placed.
    for (const std::string& latent : spec.latentVariables) {
        if (plan.latentY.count(latent)) continue;
        plan.latentY[latent] = next;
        next += rowPitch;
    }
    plan.hasLatentColumn = !plan.latentY.empty();

    // A latent variable is drawn at its ellipse, also when it is an indicator of another.
    auto centre = [&](const std::string& name) -> std::optional<double> {
        if (const auto it = plan.latentY.find(name); it != plan.latentY.end()) return it->second;
        if (const auto it = plan.rowY.find(name); it != plan.rowY.end()) return it->second;
        return std::nullopt;
    };
    for (const auto& [outcome, predictor] : plan.g.regressions) {
        const auto yo = centre(outcome);
        const auto yp = centre(predictor);
        // A link needs two distinct nodes that both have a place. Leaving the others out here
        // means the drawing code can look up either end without checking.
        if (!yo || !yp || outcome == predictor) continue;
        SemLink link;
        link.a = predictor;
        link.b = outcome;
        link.regression = true;
        link.label = semEstimateLabel(semParameter(result, "~", outcome, predictor, false));
        link.ya = *yp;
        link.yb = *yo;
        plan.links.push_back(link);
    }
    // Covariances between latent variables: the typed ones, and after a fit every one the model
    // estimated. Covariances of observed variables (correlated residuals) are not drawn.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Accepts a pair once in whichever order it comes, and only between two latent variables. The
    // test for equal names also drops the fitted variances, which share the "~~" operator with the
    // covariances.
    auto addPair = [&](const std::string& a, const std::string& b) {
        if (a == b || !plan.latentY.count(a) || !plan.latentY.count(b)) return;
        for (const auto& [x, y] : pairs) {
            if ((x == a && y == b) || (x == b && y == a)) return;
        }
        pairs.emplace_back(a, b);
    };
    // Typed covariances go in before fitted ones, so a fitted row for the same pair is recognised
    // as a duplicate.
    for (const auto& [a, b] : plan.g.covariances) addPair(a, b);
    if (result) {
        for (const SemDiagramParameter& p : *result) {
            if (p.op == "~~") addPair(p.lhs, p.rhs);
        }
    }
    for (const auto& [a, b] : pairs) {
        SemLink link;
        link.a = a;
        link.b = b;
        link.label = result ? semEstimateLabel(semParameter(result, "~~", a, b, true)) : std::optional(QStringLiteral("φ"));
        // A fitted model may lack a finite value for this pair. The symbol then stands in, so each
        // covariance carries a label, while a regression without an estimate has none.
        if (!link.label) link.label = QStringLiteral("φ");
        link.ya = plan.latentY[a];
        link.yb = plan.latentY[b];
        plan.links.push_back(link);
    }

    // Lanes: shorter links nearer the column; a link takes the first lane whose links it does
    // not meet vertically (links that share an end meet).
    std::vector<std::size_t> order(plan.links.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not the links themselves, because the ports below refer to links by position.
    // The stable sort keeps equally long links in their earlier order, so the same model gives the
    // same picture.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::fabs(plan.links[x].ya - plan.links[x].yb) < std::fabs(plan.links[y].ya - plan.links[y].yb);
    });
    std::vector<std::vector<std::pair<double, double>>> taken;
    for (const std::size_t i : order) {
        SemLink& link = plan.links[i];
        const double low = std::min(link.ya, link.yb);
        const double high = std::max(link.ya, link.yb);
        std::size_t lane = 0;
        for (; lane < taken.size(); ++lane) {
            bool free = true;
            for (const auto& [l, h] : taken[lane]) {
                // Two spans meet when each starts no later than the other ends, with one unit of
                // slack. Spans 10 to 50 and 50 to 90 therefore meet and need separate lanes, while
                // 10 to 50 and 60 to 90 can share one.
                if (low <= h + 1 && l <= high + 1) {
                    free = false;
                    break;
                }
            }
            if (free) break;
        }
        // No existing lane was free, so a new one is opened further out. The index then equals the
        // last position, which makes the access below valid.
        if (lane == taken.size()) taken.emplace_back();
        taken[lane].emplace_back(low, high);
        link.lane = static_cast<int>(lane);
    }
    plan.lanes = static_cast<int>(taken.size());

    // Ports: the ends meeting at one node are spread over its right side so that no two stubs
    // lie on one line. Links going up take the upper ports, the inner lanes the nearer ones,
    // which keeps stubs from crossing the lanes of their neighbours.
    struct End {
        std::size_t link;
        bool isA;
        bool up;
        int lane;
    };
    std::map<std::string, std::vector<End>> ends;
    for (std::size_t i = 0; i < plan.links.size(); ++i) {
        const SemLink& link = plan.links[i];
        // Y grows downwards, so a link goes up from this end when the other end has the smaller y.
        // Each link is entered at both of its nodes, with the direction seen from that node.
        ends[link.a].push_back({i, true, link.yb < link.ya, link.lane});
        ends[link.b].push_back({i, false, link.ya < link.yb, link.lane});
    }
    for (auto& [name, list] : ends) {
        // The first entry gets the topmost port. Upward links come first, inner lanes leading, and
        // downward links follow with the inner lanes last, so the inner lanes take the outermost
        // ports on both sides.
        std::stable_sort(list.begin(), list.end(), [](const End& x, const End& y) {
            if (x.up != y.up) return x.up;
            return x.up ? x.lane < y.lane : x.lane > y.lane;
        });
        const bool latent = plan.latentY.count(name) > 0;
        const double reach = latent ? 20.0 : 9.0;
        const std::size_t m = list.size();
        // Ports are at most 10 apart and closer when the node is crowded. Three ends on a box give
        // 18 / 2 = 9, so offsets -9, 0 and 9; six on an ellipse give 40 / 5 = 8, running from -20
        // to 20. A single end sits at the centre, and testing for it avoids a division by zero.
        const double pitch = m > 1 ? std::min(10.0, 2 * reach / static_cast<double>(m - 1)) : 0.0;
        for (std::size_t k = 0; k < m; ++k) {
            const double offset = (static_cast<double>(k) - static_cast<double>(m - 1) / 2) * pitch;
            SemLink& link = plan.links[list[k].link];
            (list[k].isA ? link.portA : link.portB) = offset;
        }
    }
    return plan;
}

// The reserved width of a plan: the columns, and the lanes with room for their labels.
double semReserved(const SemPlan& plan) {
    // 492 reaches from the left edge of the circles to the right edge of the ellipses: 60 to the
    // boxes, then 432. It is also the smallest width reserved when there are no latent variables.
    if (plan.lanes == 0) return 492;
    const double columnRight = plan.hasLatentColumn ? 492 : 210;
    // With a latent column, two lanes need 28 + 38 + 24 = 90, giving 582, and three need 128,
    // giving 620. Without that column the lanes start at the boxes' right edge, 210, so a few of
    // them still fit within 492.
    const double lanes = semLaneGap + semLanePitch * (plan.lanes - 1) + semLaneLabelRoom;
    return std::max(492.0, columnRight + std::max(90.0, lanes));
}

}  // namespace

// Pass the same result as to layout(): a fit can add covariances, and with them further lanes.
double reservedWidth(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result) {
    return semReserved(semPlan(spec, result));
}

// The width at which the drawing has exactly the minimum margin on both sides, for example 492 +
// 16 = 508.
double fullWidth(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result) {
    return reservedWidth(spec, result) + 2 * semMinimumMargin;
}

// Steps are meant to be painted in list order, later ones over earlier ones. The order is circles
// and boxes, loading lines, links with their labels, and finally the ellipses.
SemDiagramLayout layout(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result,
                        double width) {
    SemDiagramLayout out;
    out.width = width;
    out.height = height(spec);
    const SemPlan plan = semPlan(spec, result);
    const SemGroups& g = plan.g;

    const double reserved = semReserved(plan);
    // Centres the reserved width, but keeps the minimum margin on the left. At width 700 and 492
    // reserved, the left edge is 104. In a narrower view it stays at 8 and the drawing runs past
    // the right side.
    const double left = std::max((width - reserved) / 2, semMinimumMargin);
    const double boxLeft = left + 60;
    const double boxRight = boxLeft + 150;
    const double ellipseLeft = boxLeft + 300;
    const double ellipseRight = boxLeft + 432;
    const double ellipseCentre = boxLeft + 366;
    // Lanes are counted from the right edge of the outermost column in use, so they move in to the
    // boxes when there are no ellipses.
    const double laneBase = plan.hasLatentColumn ? ellipseRight : boxRight;
    const std::map<std::string, double>& rowY = plan.rowY;
    const std::map<std::string, double>& latentY = plan.latentY;

    using Kind = SemDiagramStep::Kind;
    using Font = SemDiagramStep::Font;
    auto& steps = out.steps;
    for (const std::string& name : plan.observed) {
        const double y = rowY.at(name);
        // An exogenous predictor has a variance, not a residual: no circle.
        if (!isExogenousObserved(spec, name)) {
            steps.push_back(semShapeStep(Kind::circle, QRectF(left, y - 17, 34, 34), 1.0));
            if (const auto label = residualLabel(result, name))
                steps.push_back(semTextStep(QPointF(left + 17, y), *label, Font::residual));
            steps.push_back(semLineStep(QPointF(left + 34, y), QPointF(boxLeft, y), 1.2, true));
        }
        steps.push_back(semShapeStep(Kind::box, QRectF(boxLeft, y - 15, 150, 30), 1.2));
        steps.push_back(semTextStep(QPointF(boxLeft + 75, y), semName(name), Font::name));
        // Applies to the text step just added, so it must follow it directly. The name gets the
        // box width less 6 on each side.
        steps.back().textWidth = 150 - 12;
    }
    for (const auto& [latent, indicators] : g.groups) {
        const auto ly = latentY.find(latent);
        if (ly == latentY.end()) continue;
        for (const std::string& indicator : indicators) {
            const auto iy = rowY.find(indicator);
            if (iy == rowY.end()) continue;
            steps.push_back(semLineStep(QPointF(ellipseLeft, ly->second), QPointF(boxRight, iy->second), 1.2, true));
            // The label sits 8 above the midpoint of its line, so that the line does not run
            // through the text.
            steps.push_back(semTextStep(QPointF((boxRight + ellipseLeft) / 2, (ly->second + iy->second) / 2 - 8),
                                        loadingLabel(result, latent, indicator), Font::loading));
        }
    }

    // The lanes first, so the ellipses and boxes are drawn over the ends of their stubs.
    auto endPoint = [&](const std::string& name, double offset) {
        if (const auto it = latentY.find(name); it != latentY.end()) {
            // Finds the point on the ellipse's outline at this height: x is the half width times
            // √(1 - (offset / 30)²). An offset of 18 gives a ratio of 0.6 and a factor of 0.8, so
            // 52.8 right of the centre. The cap at 1 keeps the root's argument from going
            // negative.
            const double ratio = std::min(1.0, std::fabs(offset) / semEllipseHalfHeight);
            return QPointF(ellipseCentre + semEllipseHalfWidth * std::sqrt(1 - ratio * ratio), it->second + offset);
        }
        return QPointF(boxRight, rowY.at(name) + offset);
    };
    auto plateFor = [&](QPointF at, const QString& text) {
        // The plate's width is estimated from the character count: "0.45" gives 4 × 6.5 + 6 = 32.
        // It is added before its text, since the other way round it would cover the label.
        const double w = 6.5 * static_cast<double>(text.size()) + 6;
        steps.push_back(semShapeStep(Kind::plate, QRectF(at.x() - w / 2, at.y() - 8, w, 16), 0));
        steps.push_back(semTextStep(at, text, Font::loading));
    };
    for (const SemLink& link : plan.links) {
        const double laneX = laneBase + semLaneGap + semLanePitch * link.lane;
        const QPointF a = endPoint(link.a, link.portA);
        const QPointF b = endPoint(link.b, link.portB);
        const QPointF labelAt(laneX, (a.y() + b.y()) / 2);
        if (link.regression) {
            SemDiagramStep path;
            path.kind = Kind::path;
            // Runs from the predictor out to the lane, along it, and back to the outcome. The
            // points must stay in this order because the arrow belongs at the outcome's end.
            path.points = {a, QPointF(laneX, a.y()), QPointF(laneX, b.y()), b};
            path.lineWidth = 1.2;
            path.arrow = true;
            steps.push_back(path);
        } else {
            SemDiagramStep arc;
            arc.kind = Kind::arc;
            arc.from = a;
            arc.to = b;
            // A quadratic curve's apex lies halfway between its ends and its control point:
            // this control puts the apex on the lane.
            arc.control = QPointF(2 * laneX - (a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
            arc.lineWidth = 1.2;
            arc.arrow = true;
            steps.push_back(arc);
        }
        if (link.label) plateFor(labelAt, *link.label);
    }
    // Ellipses come last so that their outlines lie over the ends of the links and loading lines
    // that reach them.
    for (const std::string& latent : spec.latentVariables) {
        const auto ly = latentY.find(latent);
        if (ly == latentY.end()) continue;
        steps.push_back(semShapeStep(Kind::ellipse, QRectF(ellipseLeft, ly->second - 30, 132, 60), 1.4));
        steps.push_back(semTextStep(QPointF(ellipseCentre, ly->second), semName(latent), Font::latent));
        steps.back().textWidth = 132 - 20;
    }
    return out;
}

}  // namespace zentra::SemDiagram
