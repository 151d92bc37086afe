find_package(EXPAT REQUIRED)
fuzz_target(svn_status_xml native/src/_cvcsdriver/status_xml.cpp LIBS EXPAT::EXPAT)
# The reader's parsers get a fixed hash salt here (see the target), so fixed runs repeat.
target_link_options(fuzz_svn_status_xml PRIVATE -Wl,--wrap=XML_ParserCreate)
