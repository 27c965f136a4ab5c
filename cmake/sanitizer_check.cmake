# Sanitizer runs, registered by the native build's test tree.
#
# The core, os and UI suites are built once more with AddressSanitizer and
# UndefinedBehaviorSanitizer into <build>/asan (the `asan_build` test) and run
# there as asan_core, asan_os, asan_pdf and asan_ui_<suite>. The core and os
# suites are built with ThreadSanitizer into <build>/tsan and run as tsan_core
# and tsan_os. `ctest -R asan` or `ctest -R tsan` runs one
# of them alone.
option(VELMORA_SANITIZER_CHECK "Build the suites with sanitizers and run them" ON)
if(NOT VELMORA_SANITIZER_CHECK OR VELMORA_SANITIZE OR VELMORA_FUZZ)
  return()
endif()

cmake_host_system_information(RESULT sanitizer_jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(sanitizer_supp ${PROJECT_SOURCE_DIR}/tests/sanitizers)

function(velmora_sanitizer_build kind targets)
  # -O1 with line tables: the reports keep file and line, and the builds compile
  # in about half the time of -O2 -g.
  set(options -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
    -DVELMORA_SANITIZE=${kind} -DVELMORA_BUILD_BENCH=OFF
    -DVELMORA_WINDOWS_CHECK=OFF -DVELMORA_SANITIZER_CHECK=OFF ${ARGN})
  list(JOIN options "|" options)
  list(JOIN targets "|" targets)
  if(kind STREQUAL "address")
    set(name asan)
  else()
    set(name tsan)
  endif()
  add_test(NAME ${name}_build COMMAND ${CMAKE_COMMAND}
    -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${CMAKE_BINARY_DIR}/${name} -DJOBS=${sanitizer_jobs}
    -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    "-DOPTIONS=${options}" "-DTARGETS=${targets}"
    -P ${PROJECT_SOURCE_DIR}/cmake/sub_build.cmake)
  # It compiles on every core: CTest runs nothing beside it.
  set_tests_properties(${name}_build PROPERTIES FIXTURES_SETUP ${name}_exes TIMEOUT 3600
    PROCESSORS ${sanitizer_jobs})
endfunction()

# --- AddressSanitizer + UndefinedBehaviorSanitizer -----------------------------
set(asan_env
  "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${sanitizer_supp}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${sanitizer_supp}/ubsan.supp"
  "QT_QPA_PLATFORM=offscreen")
set(asan_targets velmora_core_tests velmora_os_tests)
set(asan_suites core os)
if(TARGET velmora_pdf_tests)
  list(APPEND asan_targets velmora_pdf_tests)
  list(APPEND asan_suites pdf)
endif()
set(asan_ui "")
if(VELMORA_BUILD_UI)
  foreach(src ${VELMORA_UI_TESTS})
    get_filename_component(ui_name ${src} NAME_WE)
    list(APPEND asan_targets ui_${ui_name})
    list(APPEND asan_ui ${ui_name})
  endforeach()
endif()
velmora_sanitizer_build(address "${asan_targets}")

foreach(suite ${asan_suites})
  add_test(NAME asan_${suite} COMMAND ${CMAKE_BINARY_DIR}/asan/tests/velmora_${suite}_tests --gtest_brief=1)
  set_tests_properties(asan_${suite} PROPERTIES FIXTURES_REQUIRED asan_exes ENVIRONMENT "${asan_env}"
    TIMEOUT 900)
endforeach()
foreach(ui_name ${asan_ui})
  add_test(NAME asan_ui_${ui_name} COMMAND ${CMAKE_BINARY_DIR}/asan/tests/ui_${ui_name})
  set_tests_properties(asan_ui_${ui_name} PROPERTIES FIXTURES_REQUIRED asan_exes ENVIRONMENT "${asan_env}"
    TIMEOUT 600)
endforeach()

# --- ThreadSanitizer: the threaded suites ----------------------------------------
set(tsan_env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${sanitizer_supp}/tsan.supp")
velmora_sanitizer_build(thread "velmora_core_tests;velmora_os_tests" -DVELMORA_BUILD_UI=OFF)
# The whole core and os suites: their threads (samplers, collectors, the settings
# store, cancel tokens, the launchers, the HTTPS client, the port probe) are
# spread over many suites, and both run in seconds under ThreadSanitizer.
add_test(NAME tsan_core COMMAND ${CMAKE_BINARY_DIR}/tsan/tests/velmora_core_tests --gtest_brief=1)
add_test(NAME tsan_os COMMAND ${CMAKE_BINARY_DIR}/tsan/tests/velmora_os_tests --gtest_brief=1)
set_tests_properties(tsan_core tsan_os PROPERTIES FIXTURES_REQUIRED tsan_exes ENVIRONMENT "${tsan_env}"
  TIMEOUT 900)
