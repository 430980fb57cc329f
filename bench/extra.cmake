# Libraries that single benchmarks compare against.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_base64 PRIVATE OpenSSL::Crypto)
# The XML parser against pugixml and tinyxml2.
find_package(pugixml REQUIRED)
find_package(tinyxml2 REQUIRED)
target_link_libraries(bench_xml PRIVATE pugixml::pugixml tinyxml2::tinyxml2)
