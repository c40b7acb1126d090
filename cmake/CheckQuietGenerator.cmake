# Writes the demo installation into OUT with the generator GEN and fails when the run fails
# or prints anything: a generator that is content with its own data says nothing.
file(REMOVE_RECURSE "${OUT}" "${OUT}-medium")
execute_process(COMMAND "${GEN}" "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The install medium is written beside the installation.
file(REMOVE_RECURSE "${OUT}" "${OUT}-medium")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc}):\n${out}${err}")
endif()
if(NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "the generator printed:\n${out}${err}")
endif()
