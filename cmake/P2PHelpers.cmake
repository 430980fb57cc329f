# p2p_library(<name> [DEPS <targets>...])
# Builds every .cpp of the calling folder into the static library <name>.
function(p2p_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# p2p_test_suite(<name> [SERIAL] [SOURCES <files>...] [DEPS <targets>...] [LABELS <labels>...])
# Builds every .cpp of the calling folder (or the SOURCES given) into one
# GoogleTest program on the tests' support library and registers each of its
# tests with ctest; SERIAL runs each of them alone.
function(p2p_test_suite name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} p2p_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # One label per suite (a list does not survive test discovery): `threads`
  # when asked for, else the suite's name.
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  else()
    set(label ${name})
  endif()
  set(serial "")
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT 300 ${serial}
               ENVIRONMENT "P2P_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# p2p_link_whole(<target> <libraries>...)
# Links the static libraries whole into <target>, ahead of its other
# libraries: each object of theirs is then in the program (the static objects
# that a library defines are built, and a module loaded later finds every
# symbol), whether or not the program calls into it.
function(p2p_link_whole target)
  set(whole "")
  foreach(lib ${ARGN})
    list(APPEND whole "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_libraries(${target} PRIVATE "-Wl,--whole-archive" ${whole} "-Wl,--no-whole-archive" ${ARGN})
endfunction()

# p2p_link_whole_toolkit(<target>)
# Links every toolkit library whole into <target>.
function(p2p_link_whole_toolkit target)
  p2p_link_whole(${target} p2p_base p2p_xml p2p_net p2p_http p2p_xmlrpc p2p_transports)
endfunction()

# p2p_lsan_suppressions(<target>)
# Builds the LeakSanitizer suppressions of tests/lsan.supp into a test program
# that opens windows or web views (and hands them to the programs it starts).
function(p2p_lsan_suppressions target)
  file(READ ${PROJECT_SOURCE_DIR}/tests/lsan.supp P2P_LSAN_SUPPRESSIONS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_lsan)
  file(CONFIGURE OUTPUT ${dir}/lsan_suppressions.inc
       CONTENT "R\"p2plsan(\${P2P_LSAN_SUPPRESSIONS})p2plsan\"")
  target_include_directories(${target} PRIVATE ${dir})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/platform/lsan_suppressions.cpp)
endfunction()
