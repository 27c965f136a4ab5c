# Configures and builds the Windows tree: core, os facades and test suites only
# (no Qt), with the mingw-w64 toolchain. Run by the `wine_build` test.
#   cmake -DSOURCE=... -DBINARY=... -DTOOLCHAIN=... -DGENERATOR=... [-DMAKE_PROGRAM=...] [-DJOBS=n] -P windows_build.cmake
foreach(var SOURCE BINARY TOOLCHAIN GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_build.cmake: ${var} is not set")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
  -DVELMORA_BUILD_UI=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TESTS=ON)
if(MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Windows build: configuring ${BINARY} failed (${rc})")
endif()

if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${JOBS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Windows build: building ${BINARY} failed (${rc})")
endif()
