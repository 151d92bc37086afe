fuzz_target(url_userinfo)
