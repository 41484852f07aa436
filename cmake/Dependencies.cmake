# The third-party libraries, cross-built by tools/deps/build-deps.sh into the cache prefix.
if(NOT OMBI_DEPS_PREFIX)
  message(FATAL_ERROR "OMBI_DEPS_PREFIX is not set: run tools/setup.sh and configure through tools/build.sh")
endif()
if(NOT EXISTS ${OMBI_DEPS_PREFIX}/lib/libPocoFoundation.a)
  message(FATAL_ERROR "No dependency build in ${OMBI_DEPS_PREFIX}: run tools/deps/build-deps.sh ${OMBI_ARCH}")
endif()

# ombi_dependency(<name> <library file> [DEFINES ...] [LINK ...])
function(ombi_dependency name file)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINK" ${ARGN})
  add_library(ombi::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(ombi::${name} PROPERTIES
    IMPORTED_LOCATION ${OMBI_DEPS_PREFIX}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${OMBI_DEPS_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINK}")
endfunction()

ombi_dependency(zlib libz.a)
ombi_dependency(minizip libminizip.a LINK ombi::zlib)
ombi_dependency(jsoncpp libjsoncpp.a)
ombi_dependency(pugixml libpugixml.a)
ombi_dependency(tinyxml2 libtinyxml2.a)
ombi_dependency(sqlite3 libsqlite3.a)
ombi_dependency(curl libcurl.a DEFINES CURL_STATICLIB
  LINK "ws2_32;crypt32;secur32;bcrypt;advapi32;normaliz")
ombi_dependency(poco_foundation libPocoFoundation.a DEFINES POCO_STATIC
  LINK "iphlpapi;ws2_32")
ombi_dependency(poco_xml libPocoXML.a DEFINES XML_STATIC LINK ombi::poco_foundation)
ombi_dependency(poco_json libPocoJSON.a LINK ombi::poco_foundation)
ombi_dependency(poco_net libPocoNet.a LINK "ombi::poco_foundation;ws2_32;iphlpapi")
ombi_dependency(poco_util libPocoUtil.a LINK "ombi::poco_xml;ombi::poco_json;ombi::poco_foundation")
ombi_dependency(gtest libgtest.a)
ombi_dependency(gmock libgmock.a LINK ombi::gtest)
ombi_dependency(gtest_main libgmock_main.a LINK ombi::gmock)
