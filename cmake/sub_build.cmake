# Configures and builds another tree of this project: the Windows cross build,
# and the fuzz build, each run by a `*_build` test.
#   cmake -DSOURCE=... -DBINARY=... -DGENERATOR=... [-DMAKE_PROGRAM=...] [-DJOBS=n]
#         [-DOPTIONS=a|b|...] [-DTARGETS=t1|t2|...] -P sub_build.cmake
# OPTIONS are configure arguments and TARGETS the targets to build (all when
# empty), both separated by "|".
foreach(var SOURCE BINARY GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "sub_build.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" options "${OPTIONS}")
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} ${options})
if(MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY} failed (${rc})")
endif()

if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(build ${CMAKE_COMMAND} --build ${BINARY} -j ${JOBS})
if(TARGETS)
  string(REPLACE "|" ";" targets "${TARGETS}")
  list(APPEND build --target ${targets})
endif()
execute_process(COMMAND ${build} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building ${BINARY} failed (${rc})")
endif()
