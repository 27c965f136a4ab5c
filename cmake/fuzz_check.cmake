# Fuzzing, registered by the native build's test tree.
#
# The fuzz targets of fuzz/ are built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into <build>/fuzz (the `fuzz_build` test); each runs
# for VELMORA_FUZZ_SECONDS from its seeds as the test fuzz_<name>. Without a
# clang that links libFuzzer the tests are listed as skipped, with the reason.
# `ctest -R fuzz` runs them alone.
set(VELMORA_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs, in seconds")
if(VELMORA_SANITIZE OR VELMORA_FUZZ)
  return()
endif()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
set(fuzz_names "")
foreach(src ${fuzz_sources})
  get_filename_component(name ${src} NAME_WE)
  list(APPEND fuzz_names ${name})
endforeach()

# A clang that links a libFuzzer program (Debian: clang, libclang-rt-14-dev).
find_program(VELMORA_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(VELMORA_CLANG NAMES clang clang-16 clang-15 clang-14)
set(fuzz_missing "")
if(NOT VELMORA_CLANGXX OR NOT VELMORA_CLANG)
  set(fuzz_missing "clang not found")
elseif(NOT DEFINED VELMORA_LIBFUZZER_WORKS)
  set(probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${VELMORA_CLANGXX} -fsanitize=fuzzer,address,undefined probe.cpp -o probe
    WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(probe_rc EQUAL 0)
    set(VELMORA_LIBFUZZER_WORKS ON CACHE INTERNAL "clang links libFuzzer")
  else()
    set(VELMORA_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang links libFuzzer")
  endif()
endif()
if(NOT fuzz_missing AND NOT VELMORA_LIBFUZZER_WORKS)
  set(fuzz_missing "clang cannot link libFuzzer (libclang-rt-14-dev)")
endif()

if(fuzz_missing)
  message(STATUS "Fuzz tests skipped: ${fuzz_missing}")
  foreach(name ${fuzz_names})
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo
      "${name} skipped: ${fuzz_missing}; scripts/test installs it on Debian")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  endforeach()
  return()
endif()

set(fuzz_binary ${CMAKE_BINARY_DIR}/fuzz)
cmake_host_system_information(RESULT fuzz_jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(fuzz_options -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${VELMORA_CLANGXX}
  -DCMAKE_C_COMPILER=${VELMORA_CLANG} -DVELMORA_FUZZ=ON -DVELMORA_BUILD_UI=OFF -DVELMORA_BUILD_TESTS=OFF
  -DVELMORA_BUILD_BENCH=OFF)
list(JOIN fuzz_options "|" fuzz_options)
add_test(NAME fuzz_build COMMAND ${CMAKE_COMMAND}
  -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${fuzz_binary} -DJOBS=${fuzz_jobs}
  -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  "-DOPTIONS=${fuzz_options}" -DTARGETS=velmora_fuzzers
  -P ${PROJECT_SOURCE_DIR}/cmake/sub_build.cmake)
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_exes TIMEOUT 3600 PROCESSORS ${fuzz_jobs})

math(EXPR fuzz_timeout "${VELMORA_FUZZ_SECONDS} * 3 + 120")
foreach(name ${fuzz_names})
  string(REGEX REPLACE "^fuzz_" "" corpus ${name})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DEXE=${fuzz_binary}/fuzz/${name}
    -DSEEDS=${PROJECT_SOURCE_DIR}/fuzz/corpus/${corpus} -DWORK=${fuzz_binary}/runs/${name}
    -DSECONDS=${VELMORA_FUZZ_SECONDS} -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_run.cmake)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED fuzz_exes TIMEOUT ${fuzz_timeout})
endforeach()
