# CMake generated Testfile for 
# Source directory: /work/main/tests/toolkit/libs/base
# Build directory: /work/main/build-tsan/tests/toolkit/libs/base
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build-tsan/tests/toolkit/libs/base/test_base[1]_include.cmake")
