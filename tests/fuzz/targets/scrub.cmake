fuzz_target(scrub)
