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
# FreeImage with FreeImagePlus, reduced to JPEG (libjpeg-turbo) and BMP.
ombi_dependency(jpeg libjpeg.a)
ombi_dependency(freeimage libfreeimage.a DEFINES FREEIMAGE_LIB LINK "ombi::jpeg;ombi::zlib;gdi32")
ombi_dependency(gtest libgtest.a)
ombi_dependency(gmock libgmock.a LINK ombi::gtest)
ombi_dependency(gtest_main libgmock_main.a LINK ombi::gmock)

# The browser engine (NetSurf's core and libraries) behind Lumenhost.exe. Its frontend code is C
# compiled with the flags the core was built with.
if(EXISTS ${OMBI_DEPS_PREFIX}/lib/libnetsurf.a)
  set(OMBI_NETSURF_CORE ${OMBI_DEPS_PREFIX}/include/netsurf-core)
  file(STRINGS ${OMBI_NETSURF_CORE}/frontend.flags OMBI_NETSURF_FLAGS)
  set(netsurf_libs)
  # curl, the image codecs and zlib join the group: the core's objects call them.
  foreach(lib netsurf css dom hubbub parserutils wapcaplet nsgif nsbmp nsutils utf8proc nslog iconv curl png16 jpeg
          z)
    list(APPEND netsurf_libs ${OMBI_DEPS_PREFIX}/lib/lib${lib}.a)
  endforeach()
  add_library(ombi::netsurf INTERFACE IMPORTED GLOBAL)
  set_target_properties(ombi::netsurf PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES
      "${OMBI_NETSURF_CORE};${OMBI_NETSURF_CORE}/include;${OMBI_NETSURF_CORE}/frontends;${OMBI_NETSURF_CORE}/content/handlers;${OMBI_NETSURF_CORE}/build;${OMBI_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES
      "-Wl,--start-group;${netsurf_libs};-Wl,--end-group;ombi::curl;ombi::zlib;gdi32;msimg32;shlwapi;ws2_32;crypt32;secur32")
endif()
