#!/usr/bin/env Rscript
# Writes the .sav and .dta fixtures of the statistical-package importer tests with R's haven,
# then reads every file back with haven and writes what haven reports next to it as
# <file>.expected.csv (one line per cell: row,column,value). The tests compare our cells with
# those lines, so the expectations come from independent software, not from our reader.
#
# Run from the repository root:  Rscript tools/make_statpkg_fixtures.R
suppressPackageStartupMessages(library(haven))

spss_dir <- "tests/fixtures/spss"
stata_dir <- "tests/fixtures/stata"
dir.create(spss_dir, recursive = TRUE, showWarnings = FALSE)
dir.create(stata_dir, recursive = TRUE, showWarnings = FALSE)

long300 <- paste(rep("abcdefghij", 30), collapse = "")
long600 <- paste0(paste(rep("0123456789", 59), collapse = ""), "END-marker")

sav_data <- data.frame(
  id = c(1, 2, 3, 4, 5),
  satisfaction_score = labelled_spss(c(1, 2, 3, 9, NA),
                                     labels = c(Low = 1, Mid = 2, High = 3, Refused = 9),
                                     na_values = 9,
                                     label = "Overall satisfaction"),
  income = labelled_spss(c(52000.5, -95, 0.1, -99, 1e20),
                         labels = c("No answer" = -99),
                         na_range = c(-99, -90),
                         label = "Yearly income"),
  visit = as.Date(c("2021-03-07", "1999-12-31", NA, "1583-01-01", "2024-02-29")),
  stamp = as.POSIXct(c("2021-03-07 13:45:30", "2000-01-01 00:00:00", "1970-01-01 00:00:01",
                       NA, "2024-02-29 23:59:59"), tz = "UTC"),
  comment = c("Zürich", "naïve café", "日本語", "", "  padded"),
  long_text = c(long300, long600, "short", "", paste0(long300, "ü")),
  stringsAsFactors = FALSE
)
sav_data[["größe"]] <- c(1.5, 2, NA, 4, 5)  # a non-ASCII long name

for (compress in c("byte", "none")) {
  file <- file.path(spss_dir, sprintf("haven_%s.sav", if (compress == "byte") "compressed" else "uncompressed"))
  write_sav(sav_data, file, compress = compress)
}

dta_data <- data.frame(
  id = c(1L, 2L, 3L, NA),
  small = c(1L, 100L, -5L, 7L),
  score = c(0.1, 123456.789012345, NA, -2.5e-7),
  group = labelled(c(1L, 2L, 1L, NA), labels = c("Control" = 1L, "Treatment" = 2L),
                   label = "Study arm"),
  name = c("Zürich", "naïve café", "", "plain"),
  born = as.Date(c("1960-01-01", "2021-03-07", NA, "1959-12-31")),
  essay = c(strrep("x", 3000), "tiny", "", paste0(strrep("é", 1500), "!")),
  medium = c(strrep("m", 300), "mid dle", "", "end"),  # a fixed-width str300
  stringsAsFactors = FALSE
)
attr(dta_data$score, "label") <- "Test score"

for (version in c(13, 14, 15)) {
  file <- file.path(stata_dir, sprintf("haven_v%d.dta", version))
  write_dta(dta_data, file, version = version, strl_threshold = 2045)
}

# PSPP writes the system files with a duration, a time of day, LO/HI ranges and string labels.
if (nzchar(Sys.which("pspp"))) {
  stopifnot(system2("pspp", "tools/pspp_fixtures.sps", stdout = FALSE) == 0)
} else {
  message("pspp not found: keeping the committed pspp_*.sav files")
}

# What haven reads back, one cell per line. Numbers with 17 significant digits so the tests can
# compare numerically; dates and date-times as ISO text; missing as the empty text.
cell_text <- function(v) {
  if (inherits(v, "POSIXct")) {
    out <- format(v, "%Y-%m-%d %H:%M:%S", tz = "UTC")
  } else if (inherits(v, "Date")) {
    out <- format(v, "%Y-%m-%d")
  } else if (inherits(v, "difftime")) {
    # durations and times of day (hms) are seconds
    out <- sprintf("%.17g", as.numeric(v, units = "secs"))
  } else if (is.numeric(v)) {
    out <- sprintf("%.17g", as.numeric(v))
  } else {
    out <- as.character(v)
  }
  out[is.na(v)] <- ""
  out
}

dump <- function(df, file) {
  lines <- c("row,column,value")
  for (j in seq_along(df)) {
    v <- df[[j]]
    if (inherits(v, "haven_labelled_spss")) {
      # user_na = TRUE keeps user-missing codes; our importer empties them, so mark them.
      miss <- is.na(v)
      v <- vctrs::vec_data(v)
      txt <- cell_text(v)
      txt[miss & !is.na(v)] <- "<user-missing>"
    } else {
      if (inherits(v, "haven_labelled")) v <- vctrs::vec_data(v)
      txt <- cell_text(v)
    }
    txt <- gsub("\"", "\"\"", txt)
    lines <- c(lines, sprintf("%d,%s,\"%s\"", seq_along(txt), names(df)[j], txt))
  }
  con <- file(paste0(file, ".expected.csv"), open = "w", encoding = "UTF-8")
  writeLines(lines, con, useBytes = TRUE)
  close(con)
}

for (f in list.files(spss_dir, pattern = "\\.sav$", full.names = TRUE)) {
  dump(read_sav(f, user_na = TRUE), f)
}
for (f in list.files(stata_dir, pattern = "\\.dta$", full.names = TRUE)) {
  # haven takes release-117 text as Latin-1 unless told; haven wrote these bytes as UTF-8.
  dump(read_dta(f, encoding = "UTF-8"), f)
}
