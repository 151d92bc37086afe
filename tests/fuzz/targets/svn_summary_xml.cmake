find_package(EXPAT REQUIRED)
fuzz_target(svn_summary_xml native/src/_cvcsdriver/summary_xml.cpp LIBS EXPAT::EXPAT)
