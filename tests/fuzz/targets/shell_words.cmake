fuzz_target(shell_words native/util/forkpoint/shell_words.cpp)
