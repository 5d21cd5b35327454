# Runs a fuzz target once on every file of INPUTS (the inputs of crashes fixed before); fails when any
# of them fails again.
file(GLOB inputs ${INPUTS}/*)
if(NOT inputs)
  message(STATUS "no regression inputs in ${INPUTS}")
  return()
endif()
execute_process(COMMAND ${FUZZER} -runs=1 ${inputs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a regression input fails again (exit ${result})")
endif()
