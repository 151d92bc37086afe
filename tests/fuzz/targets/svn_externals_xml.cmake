find_package(EXPAT REQUIRED)
fuzz_target(svn_externals_xml native/src/_cvcsdriver/externals_xml.cpp tests/fuzz/support/expat_fixed_salt.cpp LIBS EXPAT::EXPAT)
# The readers' parsers get a fixed hash salt here (support/expat_fixed_salt.cpp), so fixed runs repeat.
target_link_options(fuzz_svn_externals_xml PRIVATE -Wl,--wrap=XML_ParserCreate)
