# Makes survey.dta from survey.sav with R's foreign package (run: Rscript make_survey_dta.R).
# Stata files have no user-missing values: opinion 9 ("No answer") is written as Stata's missing value ".",
# which Stata cannot label (foreign writes no extended missing values .a-.z).
library(foreign)
d <- read.spss("survey.sav", to.data.frame = FALSE, use.value.labels = FALSE, use.missings = FALSE)
df <- data.frame(id = d$id, region = d$region, sex = d$sex, opinion = d$opinion,
                 city = trimws(d$city), stringsAsFactors = FALSE)
df$opinion[df$opinion == 9] <- NA
df$region <- factor(df$region, levels = 1:3, labels = c("North", "South", "East"))
df$sex <- factor(df$sex, levels = 1:2, labels = c("Male", "Female"))
df$opinion <- factor(df$opinion, levels = 1:5, labels = c("Very poor", "Poor", "Fair", "Good", "Very good"))
attr(df, "var.labels") <- c("", "Region of residence", "", "Opinion of the service", "")
write.dta(df, "survey.dta", version = 10L)
