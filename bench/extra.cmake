# Libraries that single benchmarks compare against.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_base64 PRIVATE OpenSSL::Crypto)

# The XML parser against pugixml and tinyxml2.
find_package(pugixml REQUIRED)
find_package(tinyxml2 REQUIRED)
target_link_libraries(bench_xml PRIVATE pugixml::pugixml tinyxml2::tinyxml2)

# xmlrpc-c (Debian libxmlrpc-c++8-dev) for the value text comparison; without
# it the benchmark times only our own encoder and decoder.
find_path(XMLRPC_C_INCLUDE_DIR xmlrpc-c/base.h)
find_library(XMLRPC_C_LIBRARY xmlrpc)
find_library(XMLRPC_C_XMLPARSE_LIBRARY xmlrpc_xmlparse)
find_library(XMLRPC_C_XMLTOK_LIBRARY xmlrpc_xmltok)
find_library(XMLRPC_C_UTIL_LIBRARY xmlrpc_util)
if(XMLRPC_C_INCLUDE_DIR AND XMLRPC_C_LIBRARY AND XMLRPC_C_XMLPARSE_LIBRARY AND XMLRPC_C_XMLTOK_LIBRARY
   AND XMLRPC_C_UTIL_LIBRARY)
  target_include_directories(bench_xmlrpc_value SYSTEM PRIVATE ${XMLRPC_C_INCLUDE_DIR})
  target_link_libraries(bench_xmlrpc_value PRIVATE ${XMLRPC_C_LIBRARY} ${XMLRPC_C_XMLPARSE_LIBRARY}
                        ${XMLRPC_C_XMLTOK_LIBRARY} ${XMLRPC_C_UTIL_LIBRARY})
  target_compile_definitions(bench_xmlrpc_value PRIVATE P2P_BENCH_XMLRPC_C=1)
else()
  message(STATUS "xmlrpc-c not found: bench_xmlrpc_value runs without the comparison")
endif()

# xmlrpc-c's Abyss server, the comparison server of bench_xmlrpc (Debian
# libxmlrpc-c++8-dev), for the benchmark only; without it bench_xmlrpc
# compares with Python alone.
find_program(P2P_XMLRPCC_CONFIG xmlrpc-c-config)
if(P2P_XMLRPCC_CONFIG)
  execute_process(COMMAND ${P2P_XMLRPCC_CONFIG} c++2 abyss-server --libs
                  OUTPUT_VARIABLE P2P_XMLRPCC_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(P2P_XMLRPCC_LIBS)
  add_executable(xmlrpcc_server ${CMAKE_CURRENT_SOURCE_DIR}/xmlrpcc_server.cpp)
  target_link_libraries(xmlrpcc_server PRIVATE ${P2P_XMLRPCC_LIBS})
  target_compile_definitions(bench_xmlrpc PRIVATE P2P_XMLRPCC_SERVER="$<TARGET_FILE:xmlrpcc_server>")
  add_dependencies(bench_xmlrpc xmlrpcc_server)
endif()

# The built client measured from outside with the tests' helpers that start
# it and watch its windows, the fake portal and the status listener.
target_link_libraries(bench_client PRIVATE p2p_test_support_gtk)
add_dependencies(bench_client korvelconnect)

# The floors bench_client compares the client with: a minimal GTK window and
# a minimal web view, started the same way as the client.
find_package(PkgConfig REQUIRED)
pkg_check_modules(P2P_BENCH_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(P2P_BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
add_executable(bench_minimal_gtkwindow ${CMAKE_CURRENT_SOURCE_DIR}/minimal/gtkwindow.cpp)
target_link_libraries(bench_minimal_gtkwindow PRIVATE PkgConfig::P2P_BENCH_GTK3)
add_executable(bench_minimal_webview ${CMAKE_CURRENT_SOURCE_DIR}/minimal/webview.cpp)
target_link_libraries(bench_minimal_webview PRIVATE PkgConfig::P2P_BENCH_WEBKIT)
add_dependencies(bench_client bench_minimal_gtkwindow bench_minimal_webview)
target_compile_definitions(bench_client PRIVATE
  P2P_BENCH_GTK_WINDOW="$<TARGET_FILE:bench_minimal_gtkwindow>"
  P2P_BENCH_WEB_VIEW="$<TARGET_FILE:bench_minimal_webview>")
