# Windows build check, registered by the native build's test tree.
#
# The core, the *_win.cpp facades and their suites are cross-built with
# mingw-w64 into <build>/windows (the `wine_build` test), and the two suites run
# under Wine in one throwaway prefix made for the run (`wine_prefix`, removed
# with its wineserver by `wine_prefix_cleanup`). Every test here has "wine" in
# its name: `ctest -R wine` runs the check alone.
option(VELMORA_WINDOWS_CHECK "Cross-build for Windows with mingw-w64 and run the tests under Wine" ON)
if(NOT VELMORA_WINDOWS_CHECK)
  return()
endif()

find_program(VELMORA_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
# Debian keeps the 64-bit loader out of PATH unless the `wine` wrapper package is there.
find_program(VELMORA_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
find_program(VELMORA_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib64/wine)

set(missing "")
if(NOT VELMORA_MINGW_CXX)
  list(APPEND missing "x86_64-w64-mingw32-g++-posix (g++-mingw-w64-x86-64-posix)")
endif()
if(NOT VELMORA_WINE OR NOT VELMORA_WINESERVER)
  list(APPEND missing "wine64")
endif()
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  list(APPEND missing "/usr/src/googletest (googletest)")
endif()
if(missing)
  list(JOIN missing ", " missing)
  message(STATUS "Windows build check skipped: ${missing} not found")
  add_test(NAME wine_skipped COMMAND ${CMAKE_COMMAND} -E echo
    "Windows build check skipped: ${missing} not found; scripts/test installs them on Debian")
  set_tests_properties(wine_skipped PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  return()
endif()

set(VELMORA_WINDOWS_BINARY ${CMAKE_BINARY_DIR}/windows)
set(wine_state ${CMAKE_BINARY_DIR}/wine-state)
set(wine_script ${PROJECT_SOURCE_DIR}/cmake/wine_test.cmake)
set(wine_args -DSTATE=${wine_state} -DWINE=${VELMORA_WINE} -DWINESERVER=${VELMORA_WINESERVER})

# The build compiles on every core: CTest is told so and runs nothing beside it,
# which keeps timed suites from running on a starved machine.
cmake_host_system_information(RESULT wine_build_jobs QUERY NUMBER_OF_LOGICAL_CORES)
# Core, os facades and test suites only (no Qt), with the mingw-w64 toolchain.
set(wine_build_options
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
  -DVELMORA_BUILD_UI=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TESTS=ON)
list(JOIN wine_build_options "|" wine_build_options)
add_test(NAME wine_build COMMAND ${CMAKE_COMMAND}
  -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${VELMORA_WINDOWS_BINARY} -DJOBS=${wine_build_jobs}
  -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} "-DOPTIONS=${wine_build_options}"
  -P ${PROJECT_SOURCE_DIR}/cmake/sub_build.cmake)
set_tests_properties(wine_build PROPERTIES FIXTURES_SETUP wine_exes TIMEOUT 2400 PROCESSORS ${wine_build_jobs})

add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -DACTION=setup ${wine_args} -P ${wine_script})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_env TIMEOUT 600)
add_test(NAME wine_prefix_cleanup COMMAND ${CMAKE_COMMAND} -DACTION=cleanup ${wine_args} -P ${wine_script})
set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_env TIMEOUT 120)

foreach(suite core os)
  add_test(NAME wine_${suite} COMMAND ${CMAKE_COMMAND} -DACTION=run ${wine_args}
    -DEXE=${VELMORA_WINDOWS_BINARY}/tests/velmora_${suite}_tests.exe -DARGS=--gtest_brief=1
    -P ${wine_script})
  set_tests_properties(wine_${suite} PROPERTIES FIXTURES_REQUIRED "wine_exes;wine_env" TIMEOUT 900)
endforeach()

# The WinHTTP client against fake HTTPS servers: the native runner hosts them
# and runs the client tests of the Windows OS suite under Wine.
add_executable(velmora_wine_http_runner ${PROJECT_SOURCE_DIR}/tests/wine_http_runner.cpp)
target_link_libraries(velmora_wine_http_runner PRIVATE velmora_testing velmora_warnings)
add_test(NAME wine_http_client COMMAND velmora_wine_http_runner ${VELMORA_WINE} ${wine_state}/prefix-folder
  ${VELMORA_WINDOWS_BINARY}/tests/velmora_os_tests.exe --gtest_filter=HttpClient*)
set_tests_properties(wine_http_client PROPERTIES FIXTURES_REQUIRED "wine_exes;wine_env" TIMEOUT 900
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\].*does not trust")

# Named parts of the suites (their filters are set in tests/CMakeLists.txt).
foreach(part core_runtime_installer os_runtime_installer core_internet_switch os_internet_switch core_firewall
    os_firewall)
  if(part MATCHES "^core_")
    set(exe velmora_core_tests.exe)
  else()
    set(exe velmora_os_tests.exe)
  endif()
  if(part MATCHES "internet_switch$")
    string(REGEX REPLACE "^(core|os)_.*" "\\1" layer ${part})
    string(TOUPPER ${layer} layer)
    set(filter ${VELMORA_INTERNET_SWITCH_${layer}_FILTER})
  elseif(part MATCHES "firewall$")
    string(REGEX REPLACE "^(core|os)_.*" "\\1" layer ${part})
    string(TOUPPER ${layer} layer)
    set(filter ${VELMORA_FIREWALL_${layer}_FILTER})
  elseif(part MATCHES "^core_")
    set(filter ${VELMORA_RUNTIME_INSTALLER_CORE_FILTER})
  else()
    set(filter ${VELMORA_RUNTIME_INSTALLER_OS_FILTER})
  endif()
  add_test(NAME wine_${part} COMMAND ${CMAKE_COMMAND} -DACTION=run ${wine_args}
    -DEXE=${VELMORA_WINDOWS_BINARY}/tests/${exe} "-DARGS=--gtest_brief=1 --gtest_filter=${filter}"
    -P ${wine_script})
  set_tests_properties(wine_${part} PROPERTIES FIXTURES_REQUIRED "wine_exes;wine_env" TIMEOUT 900)
endforeach()
