#pragma once

// The progress sentences of the window's long fits, shown on the computing overlay while a fit
// runs (each ends with the single ellipsis character; ranges use an en dash).

#include <QString>

namespace zentra::FitLabel {

inline QString imputation() { return QStringLiteral("Running multiple imputation…"); }
inline QString sem() { return QStringLiteral("Fitting the model…"); }
inline QString invariance() { return QStringLiteral("Fitting configural, metric, and scalar models…"); }
inline QString latentProfile() { return QStringLiteral("Fitting latent profiles…"); }
inline QString latentClass() { return QStringLiteral("Fitting latent classes…"); }
inline QString factorMixture() { return QStringLiteral("Fitting factor mixture…"); }
inline QString classSweep() { return QStringLiteral("Comparing 2–6 classes…"); }
inline QString mediation() { return QStringLiteral("Bootstrapping the indirect effect…"); }
inline QString moderation() { return QStringLiteral("Estimating the interaction…"); }
inline QString multilevelGaussian() { return QStringLiteral("Fitting multilevel model…"); }
inline QString multilevelBinomial() { return QStringLiteral("Fitting logistic multilevel…"); }
inline QString multilevelPoisson() { return QStringLiteral("Fitting Poisson multilevel…"); }
inline QString multilevelOrdinal() { return QStringLiteral("Fitting ordinal multilevel…"); }
inline QString kaplanMeier() { return QStringLiteral("Estimating Kaplan–Meier…"); }
inline QString cox() { return QStringLiteral("Fitting Cox model…"); }

}  // namespace zentra::FitLabel
