# Libraries that single benchmarks compare against.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_base64 PRIVATE OpenSSL::Crypto)

# xmlrpc-c's Abyss server, the comparison server of bench_xmlrpc (Debian
# libxmlrpc-c++8-dev), for the benchmark only.
find_program(P2P_XMLRPCC_CONFIG xmlrpc-c-config)
if(P2P_XMLRPCC_CONFIG AND TARGET bench_xmlrpc)
  execute_process(COMMAND ${P2P_XMLRPCC_CONFIG} c++2 abyss-server --libs
                  OUTPUT_VARIABLE P2P_XMLRPCC_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(P2P_XMLRPCC_LIBS)
  add_executable(xmlrpcc_server ${CMAKE_CURRENT_SOURCE_DIR}/xmlrpcc_server.cpp)
  target_link_libraries(xmlrpcc_server PRIVATE ${P2P_XMLRPCC_LIBS})
  target_compile_definitions(bench_xmlrpc PRIVATE P2P_XMLRPCC_SERVER="$<TARGET_FILE:xmlrpcc_server>")
  add_dependencies(bench_xmlrpc xmlrpcc_server)
endif()
