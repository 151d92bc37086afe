find_package(EXPAT REQUIRED)
fuzz_target(svn_externals_xml native/src/_cvcsdriver/externals_xml.cpp LIBS EXPAT::EXPAT)
# The readers' parsers get a fixed hash salt here (see the target), so fixed runs repeat.
target_link_options(fuzz_svn_externals_xml PRIVATE -Wl,--wrap=XML_ParserCreate)
