fuzz_target(git_ls_tree native/src/_dvcsdriver/tree_entries.cpp)
