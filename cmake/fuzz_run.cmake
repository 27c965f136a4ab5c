# Runs one fuzz target for a bounded time from its seeds, with a corpus of its
# own under the build folder (the seeds in the tree are only read). A crash
# leaves its input in WORK/ as crash-<hash>, and the run fails.
#   cmake -DEXE=... -DSEEDS=... -DWORK=... -DSECONDS=n -P fuzz_run.cmake
foreach(var EXE SEEDS WORK SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fuzz_run.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${SEEDS})
  message(FATAL_ERROR "no seeds at ${SEEDS}")
endif()
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${EXE} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
    -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} found a fault (exit ${rc}); its input is in ${WORK}")
endif()
