fuzz_target(hunk_walker)
