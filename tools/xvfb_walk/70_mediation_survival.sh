# Survival on R's lung data: Kaplan–Meier by sex run from the survival panel and staged; then a
# mediation on the simulated mediation set (x → m → y, cv as covariate), run and staged.
importReplacing "$root/tests/fixtures/survival/lung.csv"
click 155 8 1.5; click 179 295 3       # Analyze > Survival (time and event seeded)
shot survival_setup
click 1189 385 1.5                     # Group
xdotool type --delay 80 "sex"; xdotool key Return; sleep 2
click 1165 524 4                       # Run Kaplan–Meier
shot survival_km
button "Add to report" 3 --expect "In report"
shot survival_km_in_report
importReplacing "$root/tests/fixtures/regression/mediation_sim.csv"
sidebar "Mediation & Moderation" 3     # (x, m seeded; y is the last: cv)
click 1189 385 1.5                     # Outcome
xdotool type --delay 80 "y"; xdotool key Return; sleep 2
shot mediation_setup
click 1100 442 1.5                     # covariate cv
click 1152 547 6                       # Run mediation (5,000 bootstrap resamples, off the GUI thread)
shot mediation
xdotool mousemove 650 500; scroll 40   # to the action bar
shot mediation_end
button "Add to report" 3 --expect "In report"
shot mediation_in_report
