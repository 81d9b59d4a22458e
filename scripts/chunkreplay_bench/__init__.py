"""Benchmarks every text structure on any editing-trace recordings.

For each recording (files, or folders of .json / .json.gz recordings; by
default paper, component and long) it times every structure of the build in
process with replay-bench, in interleaved rounds: the chunk zipper, the plain
and the careful gap buffer, std::string, <ext/rope>, absl::Cord and any
structure handed in with --structure, each holding its final text against the
recording's endContent. Then it measures the compiled programs of each
recording as whole processes (hyperfine wall time, /usr/bin/time peak RSS,
callgrind instructions in parallel), beside an empty program for the start-up
floor. Every figure comes with its ratios to both gap buffers of the same
recording in the same run.

scripts/bench.sh runs this package under Debian's interpreter, the one that
sees numpy, scipy, statsmodels, matplotlib and jsonschema. A module per idea:
arguments, compilers, recordings, staging, probing, building, build_stage,
lock, in_process, whole_process, history, metadata, rows, stats, verdict,
compare, tables, table_text, results_json (with results.schema.json),
results_csv, outputs, plot, docs, report; the HTML report (html_report,
report_rows, report_pictures), the results store (store), scans over
document size (scale, scans), the pages the command writes (pages), commit
ranges and bisects (commits) and the progress lines (progress); runner runs
the tools (and scripts/edit_classes.py's), command runs the stages.
"""
