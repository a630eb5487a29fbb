# Missing data on R's airquality (Ozone and Solar.R missing): the data quality screen's
# diagnostics with the imputation and cleaning panel in the inspector; a chained-equation run of
# m = 50 cancelled on the computing overlay, then a run of m = 5 that lands with its pooled
# regression of Ozone on Wind and Temp.
importReplacing "$root/tests/fixtures/screens/airquality.csv"
sidebar "Data Quality" 4
shot missing_data
xdotool mousemove 1175 428 click --repeat 3 1; sleep 0.5   # IMPUTATIONS (m)
xdotool key ctrl+a; xdotool type --delay 60 "50"; xdotool key Tab; sleep 1
xdotool mousemove 1180 600; scroll 5   # the panel, down to Run imputation
shot missing_data_panel
click 1182 568 0.1                     # Run imputation (m = 50)
click 659 479 2                        # Cancel on the computing overlay
xdotool mousemove 650 500; scroll 8    # the page, down to the imputation card
shot missing_data_canceled
click 1182 568 0.3                     # Run imputation again
shot missing_data_running
sleep 6
shot missing_data_imputed
xdotool mousemove 1180 600; scroll 2   # the panel, down to the pooled analysis
shot missing_data_pooled_setup
click 1182 636 1                       # OUTCOME: Ozone, chosen by typing in its list
xdotool type --delay 60 "Ozone"; xdotool key Return; sleep 1.5
click 1115 727 1; click 1115 752 1.5    # PREDICTORS: Wind and Temp
xdotool mousemove 1180 600; scroll 5   # the panel, down to Run pooled analysis
click 1182 546 2                       # Run pooled analysis
xdotool mousemove 650 500; scroll 6    # the page, down to the pooled coefficients
shot missing_data_pooled
