# Reference values for the data-reduction screen's tests: what the screen must show for the 25
# Big Five items of psych's bfi (principal components, a five-factor analysis, omega of the five
# neuroticism items) and for a simulated two-blob set (k-means and hierarchical clusters).
# Run from the repository root:
#   Rscript tools/data_reduction_screen_reference.R
# Needs R with psych (Debian: r-cran-psych). Reads tests/fixtures/screens/bfi.csv (written by
# tools/make_bfi_csv.R), writes tests/fixtures/screens/two_blobs.csv and
# tests/fixtures/screens/data_reduction_reference.txt.
#
# Conventions the tests map:
# - Every analysis drops incomplete rows listwise, as the screen's engines do.
# - Principal components: prcomp(scale. = TRUE); its sdev^2 are the eigenvalues.
# - Factor analysis: psych::fa(fm = "pa", SMC = TRUE, max.iter = 100, min.err = 1e-12) iterates
#   to the fixed point the engine reaches. Communalities do not depend on the rotation; the
#   first factor's share of the variance is that of the unrotated solution. The varimax solution
#   is stats::varimax with eps = 1e-14 on the unrotated loadings (psych's own rotation stops at
#   eps = 1e-5, some 1e-4 short of the fixed point); rotated factors are compared by each item's
#   largest absolute loading, which neither the order nor the signs of the columns change.
# - Omega total = (sum l)^2 / ((sum l)^2 + sum(1 - l^2)) from one-factor PA loadings.
# - k-means: kmeans(algorithm = "Lloyd", nstart = 25) on the standardized columns; two blobs this
#   far apart give one solution from any start. Cluster order is arbitrary, so sizes and their
#   within sums of squares are written sorted by size.
# - Hierarchical: hclust(dist(scale(x)), "ward.D2") (heights in distance units, as the engine's)
#   and "average"; cutree numbers clusters in the order of their first case, as the screen does.
suppressPackageStartupMessages(library(psych))

out <- file("tests/fixtures/screens/data_reduction_reference.txt", "w")
cat("# R ", R.version$major, ".", R.version$minor, ", psych ", as.character(packageVersion("psych")), "\n",
    sep = "", file = out)
cat("# key = values (%.17g), one line per quantity\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

bfi <- read.csv("tests/fixtures/screens/bfi.csv")
items <- na.omit(bfi[, 1:25])

# ---- Principal components of the 25 items ------------------------------------------------------
pc <- prcomp(items, scale. = TRUE)
ev <- pc$sdev^2
put("bfi.pca.n", nrow(items))
put("bfi.pca.eigenvalues", ev)
put("bfi.pca.proportion", ev / sum(ev))
put("bfi.pca.kaiser", sum(ev > 1))

# ---- Five-factor principal-axis analysis, varimax ----------------------------------------------
fa_none <- fa(items, nfactors = 5, fm = "pa", rotate = "none", SMC = TRUE, max.iter = 100, min.err = 1e-12)
vari <- unclass(varimax(unclass(fa_none$loadings), normalize = TRUE, eps = 1e-14)$loadings)
put("bfi.efa.communalities", fa_none$communality)
put("bfi.efa.proportion1", colSums(unclass(fa_none$loadings)^2)[1] / 25)
put("bfi.efa.maxAbsVarimax", apply(abs(vari), 1, max))
# Each rotated factor's share of the item variance (its column sum of squares / items), in the
# rotation's own column order, and their total; the same shares as psych's varimax solution
# ("Proportion Var" of fa(rotate = "varimax")), which orders its columns by size.
put("bfi.efa.rotatedProportions", colSums(vari^2) / 25)
put("bfi.efa.rotatedTotal", sum(vari^2) / 25)
fa_vari <- fa(items, nfactors = 5, fm = "pa", rotate = "varimax", SMC = TRUE, max.iter = 100, min.err = 1e-12)
put("bfi.efa.psychProportionVar", sort(colSums(unclass(fa_vari$loadings)^2) / 25, decreasing = TRUE))

# ---- Omega of the neuroticism items --------------------------------------------------------------
n_items <- items[, c("N1", "N2", "N3", "N4", "N5")]
l <- as.vector(unclass(fa(n_items, nfactors = 1, fm = "pa", SMC = TRUE, max.iter = 100, min.err = 1e-12)$loadings))
if (sum(l > 0) < length(l) / 2) l <- -l
put("bfi.omega.loadings", l)
put("bfi.omega.total", sum(l)^2 / (sum(l)^2 + sum(1 - l^2)))
put("bfi.omega.alpha", psych::alpha(n_items)$total$raw_alpha)

# ---- Two blobs: k-means and hierarchical clusters ------------------------------------------------
set.seed(20261214)
blobs <- rbind(
  data.frame(x = rnorm(60, 0, 1), y = rnorm(60, 0, 1)),
  data.frame(x = rnorm(40, 6, 1.2), y = rnorm(40, 4, 0.8)))
blobs <- round(blobs, 4)
write.csv(blobs, "tests/fixtures/screens/two_blobs.csv", row.names = FALSE, quote = FALSE)
z <- scale(blobs)
km <- kmeans(z, centers = 2, nstart = 25, algorithm = "Lloyd", iter.max = 100)
o <- order(km$size)
put("blobs.kmeans.sizes", km$size[o])
put("blobs.kmeans.withinss", km$withinss[o])
put("blobs.kmeans.totwithinss", km$tot.withinss)
km3 <- kmeans(z, centers = 3, nstart = 50, algorithm = "Lloyd", iter.max = 100)
put("blobs.kmeans3.totwithinss", km3$tot.withinss)
d <- dist(z)
ward <- hclust(d, "ward.D2")
put("blobs.ward.k2.sizes", as.vector(table(cutree(ward, 2))))
put("blobs.ward.k3.sizes", as.vector(table(cutree(ward, 3))))
put("blobs.ward.topHeights", rev(tail(ward$height, 3)))
avg <- hclust(d, "average")
put("blobs.average.k3.sizes", as.vector(table(cutree(avg, 3))))
close(out)
