fuzz_target(cloc_report native/tool/util/linetally/cloc_report.cpp native/tool/util/linetally/json_cursor.cpp
            native/tool/util/linetally/report_text.cpp)
