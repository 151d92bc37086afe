fuzz_target(build_log native/tool/util/buildlint/warning_scan.cpp native/tool/util/buildlint/python_match.cpp)
