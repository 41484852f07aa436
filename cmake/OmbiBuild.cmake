# Compiler settings shared by every module, version resources and the test helper.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_compile_definitions(
  UNICODE _UNICODE
  _WIN32_WINNT=0x0601 WINVER=0x0601
  # The printf family follows Microsoft's rules: in wide formats %s is wide and %hs narrow.
  __USE_MINGW_ANSI_STDIO=0)
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-finput-charset=UTF-8>
  $<$<COMPILE_LANGUAGE:C,CXX>:-fexec-charset=UTF-8>
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall>)
# No MinGW runtime DLL is needed next to the binaries.
add_link_options(-static -static-libgcc -static-libstdc++)

# On i686 a function declared with one calling convention and defined with another has two
# symbol names (_f and _f@8). The linker would quietly bind one to the other, and the program
# would then pass arguments where the callee does not look for them; make it fail the link.
if(OMBI_ARCH STREQUAL "i686")
  add_link_options(-Wl,--disable-stdcall-fixup)
  # Proof that the option holds: a deliberate mismatch must not link.
  set(probe_dir ${CMAKE_BINARY_DIR}/stdcall-fixup-probe)
  file(WRITE ${probe_dir}/probe.c
    "int __attribute__((stdcall)) probe_function(int value);\n"
    "int main(void) { return probe_function(1); }\n")
  file(WRITE ${probe_dir}/define.c "int probe_function(int value) { return value; }\n")
  try_compile(stdcall_mismatch_links ${probe_dir}/build SOURCES ${probe_dir}/probe.c ${probe_dir}/define.c
    LINK_OPTIONS -Wl,--disable-stdcall-fixup OUTPUT_VARIABLE probe_output)
  if(stdcall_mismatch_links)
    message(FATAL_ERROR "The i686 linker binds mismatched calling conventions:\n${probe_output}")
  endif()
endif()

set(OMBI_VERSION_COMMA "1,8,8,0")
set(OMBI_VERSION_TEXT "1.8.8.0")
set(OMBI_WINE_RUNNER ${CMAKE_SOURCE_DIR}/tools/wine/winerun.sh)
set(OMBI_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${OMBI_WINE_RUNNER} ${OMBI_WINEPREFIX} ${OMBI_ARCH})

# Every program and library carries a version resource.
# ombi_version_resource(<target> "<file description>")
function(ombi_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(OMBI_FILE_TYPE "VFT_APP")
    set(OMBI_FILE_EXT ".exe")
  else()
    set(OMBI_FILE_TYPE "VFT_DLL")
    set(OMBI_FILE_EXT ".dll")
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(OMBI_FILE_DESCRIPTION "${description}")
  set(OMBI_ORIGINAL_NAME "${output_name}${OMBI_FILE_EXT}")
  set(OMBI_INTERNAL_NAME "${output_name}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A DLL whose exports come from a .def file among its sources, named exactly <name>.dll (no "lib"
# prefix), with undecorated stdcall exports on i686 and a version resource.
# In the .def file a stdcall export follows a comment line with its argument bytes ("; stdcall 12");
# on i686 it is exported under its plain name from its decorated symbol (Name = Name@12).
# ombi_add_dll(<name> "<file description>" <sources and .def>...)
function(ombi_add_dll name description)
  set(sources)
  foreach(source ${ARGN})
    if(source MATCHES "\\.def$" AND OMBI_ARCH STREQUAL "i686")
      get_filename_component(def ${source} ABSOLUTE)
      get_filename_component(def_name ${source} NAME)
      file(READ ${def} text)
      string(REGEX REPLACE ";[ \t]*stdcall[ \t]+([0-9]+)[ \t]*\n([ \t]*)([A-Za-z_][A-Za-z0-9_]*)" "\\2\\3 = \\3@\\1"
        text "${text}")
      set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}-i686-${def_name})
      file(WRITE ${generated}.new "${text}")
      configure_file(${generated}.new ${generated} COPYONLY)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
      list(APPEND sources ${generated})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "")
  ombi_version_resource(${name} "${description}")
endfunction()

# Tests that cross a module or process boundary carry the label "boundary": where the whole suite
# runs on the x86_64 build, they also run on the shipped i686 build.
# ombi_boundary_tests(<test>...)
function(ombi_boundary_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS boundary)
endfunction()

# Tests that hold a program to a time measured by the wall clock (an exit within seconds) carry
# the label "wall_clock": the i686 build run through QEMU's i386 emulator is several times slower,
# and the test command leaves them out of that run (OMBI_TEST_ARCH=i686 runs them all the same).
# ombi_wall_clock_tests(<test>...)
function(ombi_wall_clock_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS wall_clock)
endfunction()

# An i686 tree may run through the emulator, several times slower: its time-outs are longer.
if(OMBI_ARCH STREQUAL "i686")
  set(OMBI_TIMEOUT_SCALE 4)
else()
  set(OMBI_TIMEOUT_SCALE 1)
endif()
# A test program's time-out runs from when it starts (after a machine-wide lock's wait, see
# ombi_local_server_port_tests): tools/wine/winerun.sh ends it then and says which test it stood in.
# One that has not reached its own first line OMBI_START_TIMEOUT seconds after it started is held up
# in Wine's start or the emulator, not in its own code: it is ended then and started once more.
# ctest's own time-out allows for that retry and for the report.
# ombi_test_timeout(<test> <seconds on x86_64> [<seconds on i686>])
# The figures are a few times the program's usual time. Without one of its own, an i686 tree's
# time-out is OMBI_TIMEOUT_SCALE times the x86_64 one.
if(OMBI_ARCH STREQUAL "i686")
  set(OMBI_START_TIMEOUT 120)
else()
  set(OMBI_START_TIMEOUT 60)
endif()
function(ombi_test_timeout test seconds)
  if(OMBI_ARCH STREQUAL "i686" AND ARGC GREATER 2)
    set(seconds ${ARGV2})
  else()
    math(EXPR seconds "${seconds} * ${OMBI_TIMEOUT_SCALE}")
  endif()
  math(EXPR whole "${seconds} + ${OMBI_START_TIMEOUT} + 60")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
    "OMBI_RUN_TIMEOUT=${seconds}" "OMBI_START_TIMEOUT=${OMBI_START_TIMEOUT}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${whole})
endfunction()

# Tests that write per-user or machine-wide folders, or name objects that are global within one
# wineserver, run in a Wine prefix of their own: a fresh copy of the tree's template prefix on
# every run, with a wineserver of its own (tools/wine/winerun.sh).
# ombi_own_prefix(<test>...)
function(ombi_own_prefix)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "OMBI_OWN_PREFIX=${test}")
  endforeach()
endfunction()

# Tests whose programs listen on the local server's fixed port (the client library's server, also
# started by the marking client). Ports are machine-wide: the port's resource lock keeps the tests
# of one ctest run apart, and a lock that every checkout on this machine shares
# (tools/lib/machine-lock.sh, taken by tools/wine/winerun.sh) the runs of several checkouts and
# build trees. The wait for that lock does not count against a test: its own time-out runs from
# when it holds the lock (see ombi_test_timeout), and ctest's allows for the wait besides. Call it
# after the test's time-out is set.
# ombi_local_server_port_tests(<test>...)
set(OMBI_MACHINE_LOCK_WAIT 3600)
function(ombi_local_server_port_tests)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK local_server_port)
    get_test_property(${test} TIMEOUT own)
    math(EXPR whole "${own} + ${OMBI_MACHINE_LOCK_WAIT}")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "OMBI_MACHINE_LOCK=local_server_port")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${whole})
  endforeach()
endfunction()

# A GoogleTest program's record of its run, read by tools/wine/winerun.sh.
set(OMBI_RUN_RECORD_SOURCE ${CMAKE_SOURCE_DIR}/tests/support/RunRecord.cpp)

# A GoogleTest program run under Wine by ctest.
# ombi_add_test(<name> [OWN_DESKTOP] [OWN_PREFIX] [BOUNDARY] [LOCAL_SERVER_PORT] SOURCES ...
#               [LIBRARIES ...] [RESOURCE_LOCK ...] [TIMEOUT s] [I686_TIMEOUT s])
# OWN_DESKTOP puts the program's windows on a desktop of their own (for tests that need the focus
# and look at no other program's windows); OWN_PREFIX, BOUNDARY and LOCAL_SERVER_PORT are
# ombi_own_prefix, ombi_boundary_tests and ombi_local_server_port_tests; TIMEOUT and I686_TIMEOUT
# are ombi_test_timeout's figures.
function(ombi_add_test name)
  cmake_parse_arguments(ARG "OWN_DESKTOP;OWN_PREFIX;BOUNDARY;LOCAL_SERVER_PORT" "TIMEOUT;I686_TIMEOUT"
    "SOURCES;LIBRARIES;RESOURCE_LOCK" ${ARGN})
  if(ARG_OWN_DESKTOP)
    list(APPEND ARG_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/OwnDesktop.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${OMBI_RUN_RECORD_SOURCE})
  target_link_libraries(${name} PRIVATE ombi::gtest_main ${ARG_LIBRARIES})
  ombi_version_resource(${name} "Ombi test ${name}")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "OMBI_SOURCE_DIR=${CMAKE_SOURCE_DIR};OMBI_BINARY_DIR=${CMAKE_BINARY_DIR};OMBI_TIME_SCALE=${OMBI_TIMEOUT_SCALE}")
  ombi_test_timeout(${name} ${ARG_TIMEOUT} ${ARG_I686_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_OWN_PREFIX)
    ombi_own_prefix(${name})
  endif()
  if(ARG_BOUNDARY)
    ombi_boundary_tests(${name})
  endif()
  if(ARG_LOCAL_SERVER_PORT)
    ombi_local_server_port_tests(${name})
  endif()
endfunction()

# The platform simulator as a ctest fixture around the tests that need it: started on free ports
# before them and stopped after them. Sets <prefix>_PORTS_FILE (the simulator's ports file) and
# <prefix>_FILES_DIR (the folder its file server serves) in the caller's scope.
# ombi_simulator_fixture(<fixture name> <prefix>)
function(ombi_simulator_fixture fixture prefix)
  set(ports ${CMAKE_CURRENT_BINARY_DIR}/simulator-ports.json)
  set(files ${CMAKE_CURRENT_BINARY_DIR}/simulator-files)
  set(script ${CMAKE_SOURCE_DIR}/tools/simulator/fixture.sh)
  add_test(NAME ${fixture}_start COMMAND bash ${script} start ${ports} ${files})
  add_test(NAME ${fixture}_stop COMMAND bash ${script} stop ${ports} ${files})
  set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 60)
  set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} RESOURCE_LOCK ${fixture} TIMEOUT 60)
  set(${prefix}_PORTS_FILE ${ports} PARENT_SCOPE)
  set(${prefix}_FILES_DIR ${files} PARENT_SCOPE)
endfunction()
