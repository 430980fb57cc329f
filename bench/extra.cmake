# Libraries that single benchmarks compare against.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_base64 PRIVATE OpenSSL::Crypto)
