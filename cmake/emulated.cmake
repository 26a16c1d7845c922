# SPDX-License-Identifier: BSD-2-Clause
# big5cns_emulated: the converters with the x86 kernels built a second time
# over SIMDe (Debian's libsimde-dev), for the tests and fuzzers alone, on
# any processor, which then runs every path (BIG5CNS_EMULATED). Defined
# where SIMDe is installed, and on little-endian processors alone: SIMDe
# keeps the host's byte order inside a lane, so that on a big-endian one a
# 16-bit lane of loaded bytes is not the x86 lane, and the kernels, which
# read bytes as lanes, give other bytes there for want of x86's layout.
# Headers alone, the same for every architecture: found in the host's
# include folder even for a cross build.
find_path(BIG5CNS_SIMDE_DIR simde/x86/avx512.h NO_CMAKE_FIND_ROOT_PATH)
if(BIG5CNS_SIMDE_DIR AND NOT CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN" AND NOT TARGET big5cns_emulated)
  add_library(big5cns_emulated STATIC
    ${PROJECT_SOURCE_DIR}/common/converter.cpp ${PROJECT_SOURCE_DIR}/common/byteio.cpp
    ${PROJECT_SOURCE_DIR}/big5tocns/big5tocns.cpp ${PROJECT_SOURCE_DIR}/big5tocns/big5tocns_stream.cpp
    ${PROJECT_SOURCE_DIR}/big5tocns/big5tocns_avx2.cpp ${PROJECT_SOURCE_DIR}/big5tocns/big5tocns_avx512.cpp
    ${PROJECT_SOURCE_DIR}/cnstobig5/cnstobig5.cpp ${PROJECT_SOURCE_DIR}/cnstobig5/cnstobig5_stream.cpp
    ${PROJECT_SOURCE_DIR}/cnstobig5/cnstobig5_avx2.cpp ${PROJECT_SOURCE_DIR}/cnstobig5/cnstobig5_avx512.cpp
    ${PROJECT_SOURCE_DIR}/lib/big5cns.cpp ${PROJECT_SOURCE_DIR}/tests/memory_io.cpp ${PROJECT_SOURCE_DIR}/tests/reference.cpp)
  target_compile_definitions(big5cns_emulated PUBLIC BIG5CNS_EMULATED)
  # SIMDe's 64-byte vectors pass as GCC's own vector types, which warn;
  # its lanes of signed bytes wrap as x86's do, which -fwrapv defines (and
  # UndefinedBehaviorSanitizer then accepts).
  target_compile_options(big5cns_emulated PUBLIC -Wno-psabi -fwrapv)
  target_include_directories(big5cns_emulated PUBLIC ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/big5tocns ${PROJECT_SOURCE_DIR}/cnstobig5 ${PROJECT_SOURCE_DIR}/include)
  target_include_directories(big5cns_emulated SYSTEM PUBLIC ${BIG5CNS_SIMDE_DIR})
  target_link_libraries(big5cns_emulated PUBLIC big5cns_codespace)
endif()
