#include "app/state/screens/sem_diagram_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace zentra::SemDiagram {

namespace {

constexpr double semFirstRowY = 39;
constexpr double semMinimumMargin = 8;

bool semContains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void semAppendOnce(std::vector<std::string>& list, const std::string& name) {
    if (!semContains(list, name)) list.push_back(name);
}

QString semTwoDecimals(double value) { return QString::number(value, 'f', 2); }

QString semName(const std::string& text) { return QString::fromStdString(text); }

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

std::vector<SemDiagramParameter> parametersOf(const SEMResult& result) {
    std::vector<SemDiagramParameter> out;
    out.reserve(result.parameters.size());
    for (const SEMParameter& p : result.parameters) out.push_back({p.lhs, p.op, p.rhs, p.standardized});
    return out;
}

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

double fullWidth(const SEMParsedSpec& spec) {
    return (semGroupsOf(spec).covariances.empty() ? 492 : 582) + 2 * semMinimumMargin;
}

double height(const SEMParsedSpec& spec) {
    const auto rows = std::max<std::size_t>({observedOrder(spec).size(), spec.latentVariables.size(), 2});
    return static_cast<double>(rows) * rowPitch + 40;
}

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

std::optional<QString> residualLabel(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& name) {
    if (!result) return std::nullopt;
    for (const SemDiagramParameter& p : *result) {
        if (p.op != "~~" || p.lhs != name || p.rhs != name) continue;
        if (p.standardized && std::isfinite(*p.standardized)) return semTwoDecimals(*p.standardized);
        break;
    }
    const std::optional<double> lambda = semStandardizedLoading(result, name);
    if (!lambda || !std::isfinite(*lambda)) return std::nullopt;
    return semTwoDecimals(std::max(0.0, 1 - *lambda * *lambda));
}

QList<QPointF> arrowhead(QPointF tip, QPointF from) {
    const double theta = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    return {tip, tip - arrowLength * QPointF(std::cos(theta - arrowHalfAngle), std::sin(theta - arrowHalfAngle)),
            tip - arrowLength * QPointF(std::cos(theta + arrowHalfAngle), std::sin(theta + arrowHalfAngle))};
}

SemDiagramLayout layout(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result,
                        double width) {
    SemDiagramLayout out;
    out.width = width;
    out.height = height(spec);
    const SemGroups g = semGroupsOf(spec);
    const std::vector<std::string> observed = observedOrder(spec);

    const double reserved = g.covariances.empty() ? 492 : 582;
    const double left = std::max((width - reserved) / 2, semMinimumMargin);
    const double boxLeft = left + 60;
    const double boxRight = boxLeft + 150;
    const double ellipseLeft = boxLeft + 300;
    const double ellipseRight = boxLeft + 432;
    const double ellipseCentre = boxLeft + 366;

    std::map<std::string, double> rowY;
    for (std::size_t i = 0; i < observed.size(); ++i) rowY[observed[i]] = rowPitch * static_cast<double>(i) + semFirstRowY;
    std::map<std::string, double> latentY;
    double next = semFirstRowY;
    for (const auto& [latent, indicators] : g.groups) {
        double sum = 0;
        int count = 0;
        for (const std::string& name : indicators) {
            if (const auto it = rowY.find(name); it != rowY.end()) {
                sum += it->second;
                ++count;
            }
        }
        const double y = count > 0 ? sum / count : next;
        latentY[latent] = y;
        next = y + rowPitch;
    }
    for (const std::string& latent : spec.latentVariables) {
        if (latentY.count(latent)) continue;
        latentY[latent] = next;
        next += rowPitch;
    }

    using Kind = SemDiagramStep::Kind;
    using Font = SemDiagramStep::Font;
    auto& steps = out.steps;
    for (const std::string& name : observed) {
        const double y = rowY[name];
        steps.push_back(semShapeStep(Kind::circle, QRectF(left, y - 17, 34, 34), 1.0));
        if (const auto label = residualLabel(result, name)) steps.push_back(semTextStep(QPointF(left + 17, y), *label, Font::residual));
        steps.push_back(semLineStep(QPointF(left + 34, y), QPointF(boxLeft, y), 1.2, true));
        steps.push_back(semShapeStep(Kind::box, QRectF(boxLeft, y - 15, 150, 30), 1.2));
        steps.push_back(semTextStep(QPointF(boxLeft + 75, y), semName(name), Font::name));
    }
    for (const auto& [latent, indicators] : g.groups) {
        const auto ly = latentY.find(latent);
        if (ly == latentY.end()) continue;
        for (const std::string& indicator : indicators) {
            const auto iy = rowY.find(indicator);
            if (iy == rowY.end()) continue;
            steps.push_back(semLineStep(QPointF(ellipseLeft, ly->second), QPointF(boxRight, iy->second), 1.2, true));
            steps.push_back(semTextStep(QPointF((boxRight + ellipseLeft) / 2, (ly->second + iy->second) / 2 - 8),
                                        loadingLabel(result, latent, indicator), Font::loading));
        }
    }
    for (const std::string& latent : spec.latentVariables) {
        const auto ly = latentY.find(latent);
        if (ly == latentY.end()) continue;
        steps.push_back(semShapeStep(Kind::ellipse, QRectF(ellipseLeft, ly->second - 30, 132, 60), 1.4));
        steps.push_back(semTextStep(QPointF(ellipseCentre, ly->second), semName(latent), Font::latent));
    }
    for (const auto& [a, b] : g.covariances) {
        const auto ya = latentY.find(a);
        const auto yb = latentY.find(b);
        if (ya == latentY.end() || yb == latentY.end()) continue;
        SemDiagramStep arc;
        arc.kind = Kind::arc;
        arc.from = QPointF(ellipseRight, ya->second);
        arc.to = QPointF(ellipseRight, yb->second);
        arc.control = QPointF(ellipseRight + 70, (ya->second + yb->second) / 2);
        arc.lineWidth = 1.2;
        arc.arrow = true;
        steps.push_back(arc);
        steps.push_back(semTextStep(QPointF(ellipseRight + 60, (ya->second + yb->second) / 2), QStringLiteral("φ"), Font::symbol));
    }
    auto anchor = [&](const std::string& name) -> std::optional<QPointF> {
        if (const auto it = rowY.find(name); it != rowY.end()) return QPointF(boxRight, it->second);
        if (const auto it = latentY.find(name); it != latentY.end()) return QPointF(ellipseLeft, it->second);
        return std::nullopt;
    };
    for (const auto& [outcome, predictor] : g.regressions) {
        const auto to = anchor(outcome);
        const auto from = anchor(predictor);
        if (!to || !from) continue;
        steps.push_back(semLineStep(*from, *to, 1.2, true));
    }
    return out;
}

}  // namespace zentra::SemDiagram
