fuzz_target(svn_log native/src/_cvcsdriver/log_reader.cpp native/src/_cvcsdriver/reader_text.cpp)
