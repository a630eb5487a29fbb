# Data reduction on the Big Five sample: principal components of the ten agreeableness and
# conscientiousness items run from the setup panel and staged; then a Ward tree of the same
# items cut into three clusters (built off the GUI thread), staged too; both findings on Findings.
importReplacing "$root/tests/fixtures/screens/bfi.csv"
sidebar "Data Reduction" 3             # (A1–A4 seeded)
shot data_reduction_setup
for y in 371 397 423 449 475 501; do   # A5, C1 … C5
    click 1103 $y 0.7
done
xdotool mousemove 1182 600; scroll 30  # to the end of the panel
shot data_reduction_panel_end
click 1182 790 4                       # Run Principal Components
shot data_reduction_pca
button "Add to report" 3 --expect "In report"
shot data_reduction_pca_in_report
xdotool mousemove 1182 400             # back to the top of the panel
for _ in $(seq 30); do xdotool click 4; done; sleep 1.5
click 1182 210 1.5                     # Method
xdotool type --delay 80 "Hier"; xdotool key Return; sleep 2
shot data_reduction_hierarchical_setup
xdotool mousemove 1182 600; scroll 30
click 1182 790 12                      # Run Hierarchical Clusters (behind the computing overlay)
shot data_reduction_ward
button "Add to report" 3 --expect "In report"
shot data_reduction_ward_in_report
sidebar "Overview" 3                   # "2 Findings staged for report"
shot data_reduction_staged
sidebar "Findings" 3                   # below the sidebar's fold: scrolled into view first
shot data_reduction_findings
