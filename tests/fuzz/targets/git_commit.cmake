fuzz_target(git_commit native/src/_dvcsdriver/commit_reader.cpp)
