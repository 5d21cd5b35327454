"""The benchmark jobs in pandas, as a statistician would write them: read_csv, crosstab and
scipy.stats.chi2_contingency. Prints every table cell by cell and its Pearson chi-square in the
tab-separated form that check.py compares across tools.

    python3 jobs.py JOB FILE        (JOB: J0 start-up only, J1 .. J6)
"""
import sys

import pandas as pd
from scipy.stats import chi2_contingency

job, path = sys.argv[1], sys.argv[2]
if job == "J0":
    sys.exit(0)


def emit(name, tab, chisq=True):
    out = [f"table\t{name}\n"]
    flat = tab.stack(dropna=False) if hasattr(tab, "stack") else tab
    for key, value in flat.items():
        key = key if isinstance(key, tuple) else (key,)
        out.append("cell\t" + "\t".join(str(k) for k in key) + f"\t{value:.6f}\n")
    if chisq:
        stat, _, dof, _ = chi2_contingency(tab.to_numpy(), correction=False)
        out.append(f"chisq\t{stat:.6f}\t{dof}\n")
    sys.stdout.write("".join(out))


df = pd.read_csv(path)
if job == "J1":
    emit("region*answer", pd.crosstab(df.region, df.answer))
elif job == "J2":
    emit("region*answer", pd.crosstab(df.region, df.answer, values=df.weight, aggfunc="sum").fillna(0.0))
elif job == "J3":
    for v in ("sex", "age_group", "income_band", "answer"):
        emit(f"{v}*region", pd.crosstab(df[v], df.region))
elif job == "J4":
    for w, part in df.groupby("wave"):
        emit(f"wave={w} region*answer", pd.crosstab(part.region, part.answer))
elif job == "J5":
    emit("sex*age_group*answer", pd.crosstab([df.sex, df.age_group], df.answer), chisq=False)
elif job == "J6":
    emit("city*region", pd.crosstab(df.city, df.region))
else:
    sys.exit(f"unknown job {job}")
