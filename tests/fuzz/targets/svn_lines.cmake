fuzz_target(svn_lines native/src/_cvcsdriver/status_line.cpp native/src/_cvcsdriver/blame_line.cpp
            native/src/_cvcsdriver/info_line.cpp native/src/_cvcsdriver/list_line.cpp
            native/src/_cvcsdriver/progress_line.cpp native/src/_cvcsdriver/reader_text.cpp)
