fuzz_target(plist_binary native/tool/util/plistscan/xml_plist.cpp native/tool/util/plistscan/binary_plist.cpp
            native/tool/util/plistscan/plist_load.cpp)
