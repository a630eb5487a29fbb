# Missing data on R's airquality (Ozone and Solar.R missing): the data quality screen's
# diagnostics with the imputation and cleaning panel in the inspector; a chained-equation run of
# m = 50 cancelled on the computing overlay, then a run of m = 5 that lands with its pooled
# regression of Ozone on Wind and Temp.
importReplacing "$root/tests/fixtures/screens/airquality.csv"
sidebar "Data Quality" 4
shot missing_data
button mStepper 0.5                    # IMPUTATIONS (m)
xdotool key ctrl+a; xdotool type --delay 60 "50"; xdotool key Tab; sleep 1
xdotool mousemove 1180 600; scroll 5   # the panel, down to Run imputation
shot missing_data_panel
button "Run imputation" 0.1            # m = 50
click 659 479 2                        # Cancel on the computing overlay
xdotool mousemove 650 500; scroll 8    # the page, down to the imputation card
shot missing_data_canceled
button mStepper 0.5                    # m back to 5
xdotool key ctrl+a; xdotool type --delay 60 "5"; xdotool key Tab; sleep 1
button "Run imputation" 0.3            # and run
shot missing_data_running
sleep 6
shot missing_data_imputed
xdotool mousemove 1180 600; scroll 2   # the panel, down to the pooled analysis
shot missing_data_pooled_setup
button Outcome 1                       # OUTCOME: Ozone, chosen by typing in its list
xdotool type --delay 60 "Ozone"; xdotool key Return; sleep 1.5
button Wind 1 --nth -1; button Temp 1.5 --nth -1   # PREDICTORS (the pooled analysis's list, the panel's last)
button "Run pooled analysis" 2
xdotool mousemove 650 500; scroll 6    # the page, down to the pooled coefficients
shot missing_data_pooled
