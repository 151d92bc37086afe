fuzz_target(git_blame_line native/src/_dvcsdriver/blame_line.cpp)
