fuzz_target(git_name_status native/src/_dvcsdriver/name_status.cpp)
